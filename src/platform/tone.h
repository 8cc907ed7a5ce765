#pragma once

namespace blankwatch {

// Plays a tone and returns once it has ended. An implementation keeps no tie to
// the thread that created it: it may be created on one thread and played on
// another, one call at a time, beside the capture and the click of the worker.
class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Returns once the tone has been played. Throws PlatformError (Chinese
    // message naming the cause) on failure.
    virtual void play(int frequency_hz, int duration_ms) = 0;
};

}  // namespace blankwatch
