#pragma once

#include "platform/tone.h"

namespace blankwatch {

// The system's Beep: returns when the tone has ended.
class BeepTonePlayer : public TonePlayer {
public:
    void play(int frequency_hz, int duration_ms) override;
};

}  // namespace blankwatch
