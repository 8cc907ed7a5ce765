#pragma once

namespace blankwatch {

class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Returns once the tone has been played. Throws PlatformError on failure.
    virtual void play(int frequency_hz, int duration_ms) = 0;
};

}  // namespace blankwatch
