#pragma once

#include "platform/tone.h"

namespace blankwatch {

// The system's Beep: returns when the tone has ended. It holds no state, so any
// thread may play it, one call at a time.
class BeepTonePlayer : public TonePlayer {
public:
    void play(int frequency_hz, int duration_ms) override;
};

}  // namespace blankwatch
