#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tone.h"

namespace blankwatch {

// A sine tone on an ALSA PCM, opened for each tone and drained before play()
// returns. It holds nothing but the device name between tones, so any thread may
// play it, one call at a time. ALSA's own diagnostics on stderr are switched off
// for the whole process when the first player is made.
class AlsaTonePlayer final : public TonePlayer {
public:
    explicit AlsaTonePlayer(std::string device = "default");

    void play(int frequency_hz, int duration_ms) override;

    static constexpr unsigned sample_rate = 48000;

private:
    std::string device_;
};

// Mono signed 16-bit samples of a sine at sample_rate, with a short fade in and
// out so that the speaker doesn't click.
std::vector<std::int16_t> make_tone_samples(int frequency_hz, int duration_ms, unsigned sample_rate);

}  // namespace blankwatch
