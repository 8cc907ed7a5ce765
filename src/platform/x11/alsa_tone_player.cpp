#include "platform/x11/alsa_tone_player.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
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

struct ConfigReleaser {
    void operator()(snd_config_t* config) const { snd_config_unref(config); }
};

// ALSA prints its own English notes to stderr before every error code it
// returns; our Chinese message says what matters instead.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignore_alsa_message); });
}

bool is_missing(int alsa_error)
{
    return alsa_error == -ENOENT || alsa_error == -ENODEV || alsa_error == -ENXIO;
}

bool has_sound_card()
{
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// Why a call failed, in words, for errors of writing and draining too.
std::string describe(int alsa_error)
{
    std::string text;
    switch (-alsa_error) {
    case EBUSY:
    case EAGAIN:
        text = "音频设备正被其他程序占用。";
        break;
    case EACCES:
    case EPERM:
        text = "没有使用音频设备的权限（当前用户可能不在 audio 组中）。";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        text = "音频设备不存在，可能已被拔出。";
        break;
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTDOWN:
        text = "无法连接到声音服务器（PulseAudio 或 PipeWire 可能没有运行）。";
        break;
    case EPIPE:
        text = "声音数据没有及时送到设备。";
        break;
    case ESTRPIPE:
        text = "音频设备已被挂起。";
        break;
    case EINVAL:
        text = "设备不接受这样的设置。";
        break;
    case EIO:
        text = "音频设备读写出错。";
        break;
    default:
        text = "ALSA 报告了错误。";
        break;
    }
    return text + "（ALSA 错误码 " + std::to_string(alsa_error) + "）";
}

// Looked into only once opening has failed: what the configuration says about
// the device tells apart a system without any ALSA setup, a name nobody
// defined and a machine without a sound card.
std::string describe_open_failure(const std::string& device, int alsa_error)
{
    const std::string code = "（ALSA 错误码 " + std::to_string(alsa_error) + "）";
    snd_config_t* raw = nullptr;
    if (snd_config_update_ref(&raw) < 0) {
        return "ALSA 配置文件有错误，无法读取。" + code;
    }
    const std::unique_ptr<snd_config_t, ConfigReleaser> config(raw);
    snd_config_t* node = nullptr;
    if (snd_config_search(config.get(), "pcm", &node) < 0) {
        return "系统中没有 ALSA 配置（配置文件缺失或为空），因此没有任何可用的音频设备。" + code;
    }
    // "hw:0,0" and "plughw:CARD=x" name definitions that take arguments.
    const std::string base = device.substr(0, device.find(':'));
    if (snd_config_search(config.get(), ("pcm." + base).c_str(), &node) < 0) {
        return "ALSA 配置中没有名为 \"" + base + "\" 的音频设备。" + code;
    }
    if (is_missing(alsa_error)) {
        if (!has_sound_card()) {
            return "这台电脑上没有找到声卡（或声卡驱动没有加载）。" + code;
        }
        return "该设备所指的声卡或设备不存在（可能已被拔出，或配置有误）。" + code;
    }
    return describe(alsa_error);
}

[[noreturn]] void fail(const std::string& what, const std::string& cause)
{
    throw PlatformError("无法播放提示音：" + what + "原因：" + cause);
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

AlsaTonePlayer::AlsaTonePlayer(std::string device) : device_(std::move(device))
{
    silence_alsa();
}

void AlsaTonePlayer::play(int frequency_hz, int duration_ms)
{
    if (frequency_hz <= 0 || frequency_hz >= static_cast<int>(sample_rate / 2) || duration_ms <= 0) {
        throw PlatformError("无法播放提示音：频率 " + std::to_string(frequency_hz) + " Hz 或时长 " +
                            std::to_string(duration_ms) + " 毫秒无效。");
    }
    const std::string device_text = "音频设备 \"" + device_ + "\"";
    // ALSA keeps the configuration it parsed for the device (about a megabyte)
    // for the whole process; a tone a page has no use for it in between. Runs
    // once the device below is closed.
    struct FreeConfig {
        ~FreeConfig() { snd_config_update_free_global(); }
    } free_config;

    // Non-blocking open: a device held by another program must fail now, not
    // hang the worker until it is free.
    snd_pcm_t* raw = nullptr;
    int rc = snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        fail("无法打开" + device_text + "。", describe_open_failure(device_, rc));
    }
    PcmPtr pcm(raw);
    if ((rc = snd_pcm_nonblock(pcm.get(), 0)) < 0) {
        fail(device_text + "无法切换到阻塞模式。", describe(rc));
    }
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, sample_rate, 1,
                            latency_us);
    if (rc < 0) {
        fail(device_text + "不接受 48000 Hz 单声道 16 位的声音。", describe(rc));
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
            fail("向" + device_text + "写入声音时出错。", describe(static_cast<int>(frames)));
        }
        written += static_cast<std::size_t>(frames);
    }
    if ((rc = snd_pcm_drain(pcm.get())) < 0) {
        fail("等待" + device_text + "播放完毕时出错。", describe(rc));
    }
}

}  // namespace blankwatch
