#include "platform/x11/alsa_tone_player.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/platform_error.h"

namespace blankwatch {

namespace {

constexpr double fade_seconds = 0.005;
constexpr double amplitude = 0.5 * 32767.0;
// Large enough to ride out a busy moment, small enough not to delay the click much.
constexpr unsigned latency_us = 100000;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

[[noreturn]] void fail(const std::string& what, int alsa_error)
{
    throw PlatformError("无法播放提示音：" + what + "原因：" + snd_strerror(alsa_error));
}

}  // namespace

std::vector<std::int16_t> make_tone_samples(int frequency_hz, int duration_ms, unsigned rate)
{
    const std::size_t count = static_cast<std::size_t>(duration_ms) * rate / 1000;
    const std::size_t fade = std::min(static_cast<std::size_t>(fade_seconds * rate), count / 2);
    std::vector<std::int16_t> samples(count);
    const double step = 2.0 * std::numbers::pi * frequency_hz / rate;
    for (std::size_t i = 0; i < count; ++i) {
        double gain = 1.0;
        const std::size_t from_edge = std::min(i, count - 1 - i);
        if (from_edge < fade) {
            // Raised cosine from 0 at the edge to 1 after the fade.
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(from_edge) / fade);
        }
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * gain * std::sin(step * i)));
    }
    return samples;
}

AlsaTonePlayer::AlsaTonePlayer(std::string device) : device_(std::move(device)) {}

void AlsaTonePlayer::play(int frequency_hz, int duration_ms)
{
    if (frequency_hz <= 0 || frequency_hz >= static_cast<int>(sample_rate / 2) || duration_ms <= 0) {
        throw PlatformError("无法播放提示音：频率 " + std::to_string(frequency_hz) + " Hz 或时长 " +
                            std::to_string(duration_ms) + " 毫秒无效。");
    }
    const std::string device_text = "音频设备 \"" + device_ + "\"";

    // Non-blocking open: a device held by another program must fail now, not
    // hang the worker until it is free.
    snd_pcm_t* raw = nullptr;
    int rc = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        fail("无法打开" + device_text + "。", rc);
    }
    PcmPtr pcm(raw);
    if ((rc = snd_pcm_nonblock(pcm.get(), 0)) < 0) {
        fail(device_text + "无法切换到阻塞模式。", rc);
    }
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate, 1,
                            latency_us);
    if (rc < 0) {
        fail(device_text + "不接受 48000 Hz 单声道 16 位的声音。", rc);
    }

    const std::vector<std::int16_t> samples = make_tone_samples(frequency_hz, duration_ms, sample_rate);
    std::size_t written = 0;
    while (written < samples.size()) {
        snd_pcm_sframes_t frames = snd_pcm_writei(pcm.get(), samples.data() + written, samples.size() - written);
        if (frames < 0) {
            // An underrun or a suspend: recover once and carry on.
            frames = snd_pcm_recover(pcm.get(), static_cast<int>(frames), 1);
        }
        if (frames < 0) {
            fail("向" + device_text + "写入声音时出错。", static_cast<int>(frames));
        }
        written += static_cast<std::size_t>(frames);
    }
    if ((rc = snd_pcm_drain(pcm.get())) < 0) {
        fail("等待" + device_text + "播放完毕时出错。", rc);
    }
}

}  // namespace blankwatch
