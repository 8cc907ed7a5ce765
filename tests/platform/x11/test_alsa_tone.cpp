#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_error.h"
#include "platform/x11/alsa_tone_player.h"

namespace blankwatch {
namespace {

namespace fs = std::filesystem;

// A home folder whose .asoundrc decides what ALSA's "default" is.
class AlsaHome {
public:
    explicit AlsaHome(const std::string& asoundrc)
    {
        std::string pattern = (fs::temp_directory_path() / "blankwatch-alsa-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        std::ofstream(dir_ / ".asoundrc") << asoundrc;
    }
    ~AlsaHome() { fs::remove_all(dir_); }

    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

std::string file_sink(const fs::path& wav)
{
    return "pcm.!default { type file slave.pcm \"null\" file \"" + wav.string() + "\" format \"wav\" }\n";
}

struct Child {
    fs::path home;
    std::string device = "default";
    int frequency_hz = 2000;
    int duration_ms = 500;
    // ALSA_CONFIG_PATH for the child; unset when empty.
    std::string alsa_config_path;
    // Made on the child's main thread, played on another, once per frequency.
    std::vector<int> frequencies_on_other_thread;
};

struct ChildOutcome {
    std::string result;  // the PlatformError text, or "" when play() returned normally
    std::string error_stream;
};

std::string read_all(int fd)
{
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

void play_in_process(const Child& c, std::string& outcome)
{
    try {
        AlsaTonePlayer player(c.device);
        if (c.frequencies_on_other_thread.empty()) {
            player.play(c.frequency_hz, c.duration_ms);
            return;
        }
        std::thread other([&] {
            try {
                for (int hz : c.frequencies_on_other_thread) {
                    player.play(hz, c.duration_ms);
                }
            } catch (const PlatformError& error) {
                outcome = std::string("PlatformError:") + error.what();
            }
        });
        other.join();
    } catch (const PlatformError& error) {
        outcome = std::string("PlatformError:") + error.what();
    } catch (const std::exception& error) {
        outcome = std::string("other exception:") + error.what();
    }
}

// ALSA reads its configuration once per process, so each play runs in a child
// with HOME pointing at the given folder; its error stream comes back too.
ChildOutcome play_in_child(const Child& c)
{
    int report[2];
    int errors[2];
    if (pipe(report) != 0 || pipe(errors) != 0) {
        return {"pipe failed", ""};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        close(errors[0]);
        dup2(errors[1], STDERR_FILENO);
        close(errors[1]);
        setenv("HOME", c.home.c_str(), 1);
        if (c.alsa_config_path.empty()) {
            unsetenv("ALSA_CONFIG_PATH");
        } else {
            setenv("ALSA_CONFIG_PATH", c.alsa_config_path.c_str(), 1);
        }
        std::string outcome;
        play_in_process(c, outcome);
        (void)write(report[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(report[1]);
    close(errors[1]);
    ChildOutcome outcome;
    outcome.result = read_all(report[0]);
    outcome.error_stream = read_all(errors[0]);
    close(report[0]);
    close(errors[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.result = "child died";
    }
    return outcome;
}

struct Wav {
    unsigned format = 0;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    std::vector<std::int16_t> samples;
};

std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

Wav read_wav(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    Wav wav;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0) {
        return wav;
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = le32(&bytes[at + 4]);
        const unsigned char* body = &bytes[at + 8];
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            wav.format = le16(body);
            wav.channels = le16(body + 2);
            wav.rate = le32(body + 4);
            wav.bits = le16(body + 14);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            for (std::size_t i = 0; i + 1 < available; i += 2) {
                wav.samples.push_back(static_cast<std::int16_t>(le16(body + i)));
            }
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

// Frequency from the rising zero crossings, interpolated between samples.
double measured_frequency(const std::vector<std::int16_t>& samples, unsigned rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double t = (i - 1) + double(-samples[i - 1]) / (samples[i] - samples[i - 1]);
            if (first < 0) {
                first = t;
            }
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0;
    }
    return (crossings - 1) * double(rate) / (last - first);
}

struct ToneCase {
    int frequency_hz;
    int duration_ms;
};

TEST(AlsaTone, PlaysTheAskedFrequencyForTheAskedTimeOnTheDefaultDevice)
{
    // 2000 Hz for 500 ms is the program's tone; the other shows nothing is fixed.
    for (const ToneCase& tone : {ToneCase{2000, 500}, ToneCase{440, 250}}) {
        SCOPED_TRACE(std::to_string(tone.frequency_hz) + " Hz, " + std::to_string(tone.duration_ms) + " ms");
        AlsaHome home("");
        const fs::path wav_path = home.dir() / "tone.wav";
        std::ofstream(home.dir() / ".asoundrc") << file_sink(wav_path);
        Child child;
        child.home = home.dir();
        child.frequency_hz = tone.frequency_hz;
        child.duration_ms = tone.duration_ms;
        const ChildOutcome outcome = play_in_child(child);
        ASSERT_EQ(outcome.result, "");
        EXPECT_EQ(outcome.error_stream, "");

        const Wav wav = read_wav(wav_path);
        ASSERT_EQ(wav.format, 1u);  // PCM
        ASSERT_EQ(wav.channels, 1u);
        ASSERT_EQ(wav.bits, 16u);
        ASSERT_GT(wav.rate, 0u);
        const double duration_ms = 1000.0 * wav.samples.size() / wav.rate;
        EXPECT_NEAR(duration_ms, tone.duration_ms, 1.0);
        EXPECT_NEAR(measured_frequency(wav.samples, wav.rate), tone.frequency_hz, tone.frequency_hz * 0.002);

        // Loud in the middle, faded to silence at both ends.
        ASSERT_GT(wav.samples.size(), 100u);
        int peak = 0;
        for (std::size_t i = wav.samples.size() / 4; i < 3 * wav.samples.size() / 4; ++i) {
            peak = std::max(peak, std::abs(int(wav.samples[i])));
        }
        EXPECT_GT(peak, 8000);
        EXPECT_LT(std::abs(int(wav.samples.front())), 200);
        EXPECT_LT(std::abs(int(wav.samples.back())), 200);
        const std::size_t one_ms = wav.rate / 1000;
        int edge_peak = 0;
        for (std::size_t i = 0; i < one_ms; ++i) {
            edge_peak = std::max({edge_peak, std::abs(int(wav.samples[i])),
                                  std::abs(int(wav.samples[wav.samples.size() - 1 - i]))});
        }
        EXPECT_LT(edge_peak, peak / 4) << "no fade at the ends";
    }
}

TEST(AlsaTone, PlaysOnAThreadOtherThanTheOneThatMadeIt)
{
    AlsaHome home("");
    const fs::path wav_path = home.dir() / "tone.wav";
    std::ofstream(home.dir() / ".asoundrc") << file_sink(wav_path);
    // Each tone opens the device anew, so the file holds the last one.
    Child child;
    child.home = home.dir();
    child.duration_ms = 200;
    child.frequencies_on_other_thread = {2000, 1000};
    const ChildOutcome outcome = play_in_child(child);
    ASSERT_EQ(outcome.result, "");
    EXPECT_EQ(outcome.error_stream, "");
    const Wav wav = read_wav(wav_path);
    ASSERT_GT(wav.rate, 0u);
    EXPECT_NEAR(1000.0 * wav.samples.size() / wav.rate, 200, 1.0);
    EXPECT_NEAR(measured_frequency(wav.samples, wav.rate), 1000, 2);
}

bool machine_has_a_sound_card()
{
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

TEST(AlsaTone, AnUnusableDeviceThrowsAChineseMessageWithTheCauseAndAlsaStaysQuiet)
{
    struct Case {
        const char* name;
        std::string asoundrc;
        std::string device;
        std::string alsa_config;  // the whole configuration instead of the system's, when set
        std::string cause;
    };
    const std::string missing_card = machine_has_a_sound_card() ? "声卡或设备不存在" : "没有找到声卡";
    const std::vector<Case> cases = {
        {"no card 7", "pcm.!default { type hw card 7 device 0 }\n", "default", "", missing_card},
        {"no card by that name", "pcm.!default { type plug slave.pcm \"hw:CARD=NoSuchCard\" }\n", "default", "",
         missing_card},
        {"undefined name", "", "no_such_pcm_device", "", "没有名为 \"no_such_pcm_device\" 的音频设备"},
        {"undefined name with arguments", "", "no_such_pcm:1,2", "", "没有名为 \"no_such_pcm\" 的音频设备"},
        {"empty configuration", "", "default", "empty.conf", "没有 ALSA 配置"},
        {"no configuration file", "", "default", "no_such_file.conf", "没有 ALSA 配置"},
        {"broken configuration", "", "default", "broken.conf", "ALSA 配置文件有错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlsaHome home(c.asoundrc);
        std::ofstream(home.dir() / "empty.conf");
        std::ofstream(home.dir() / "broken.conf") << "pcm.!default { type\n";
        Child child;
        child.home = home.dir();
        child.device = c.device;
        if (!c.alsa_config.empty()) {
            child.alsa_config_path = (home.dir() / c.alsa_config).string();
        }
        const ChildOutcome outcome = play_in_child(child);
        ASSERT_EQ(outcome.result.rfind("PlatformError:", 0), 0u) << outcome.result;
        EXPECT_NE(outcome.result.find("无法播放提示音"), std::string::npos) << outcome.result;
        EXPECT_NE(outcome.result.find("\"" + c.device + "\""), std::string::npos) << outcome.result;
        EXPECT_NE(outcome.result.find("原因："), std::string::npos) << outcome.result;
        EXPECT_NE(outcome.result.find(c.cause), std::string::npos) << outcome.result;
        EXPECT_EQ(outcome.error_stream, "") << "ALSA wrote to the terminal";
    }
}

TEST(AlsaTone, ImpossibleTonesAreRefused)
{
    for (const ToneCase& tone : {ToneCase{0, 500}, ToneCase{-5, 500}, ToneCase{2000, 0}, ToneCase{24000, 500}}) {
        EXPECT_THROW(AlsaTonePlayer("null").play(tone.frequency_hz, tone.duration_ms), PlatformError);
    }
}

TEST(AlsaTone, SamplesStartAndEndAtZeroAndReachFullLevel)
{
    const std::vector<std::int16_t> samples = make_tone_samples(2000, 500, 48000);
    ASSERT_EQ(samples.size(), 24000u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_LT(std::abs(int(samples.back())), 50);
    int peak = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(int(s)));
    }
    EXPECT_NEAR(peak, 16384, 10);
}

}  // namespace
}  // namespace blankwatch
