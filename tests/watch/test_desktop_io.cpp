// The worker's real desktop on the X server of $DISPLAY: a page window judged by
// real capture, a real XTest click received by that window, the real tone
// written by ALSA into a WAV file, and the real pause.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "decision/watch_decision.h"
#include "watch/desktop_io.h"
#include "watch/monitor_loop.h"
#include "watch/monitor_state.h"
#include "watch/screen_check.h"

// Last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

using namespace blankwatch;

namespace {

std::filesystem::path alsa_home;

std::filesystem::path tone_file()
{
    return alsa_home / "tone.wav";
}

// A white override-redirect window at a fixed place, on top of everything,
// that can be scribbled on and that reports button presses.
class PageWindow {
public:
    static constexpr int x = 150, y = 120, width = 320, height = 240;

    PageWindow()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("no X server on DISPLAY");
        }
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display_, screen);
        attributes.event_mask = ExposureMask | ButtonPressMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, width, height, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        do {
            XNextEvent(display_, &event);
        } while (event.type != Expose);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc_, BlackPixel(display_, screen));
        XSetLineAttributes(display_, gc_, 2, LineSolid, CapRound, JoinRound);
        XSync(display_, False);
    }
    ~PageWindow()
    {
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    void write_lines()
    {
        for (int row = 20; row < height - 20; row += 15) {
            XDrawLine(display_, window_, gc_, 20, row, width - 30, row + 4);
        }
        XSync(display_, False);
    }
    void wipe()
    {
        XClearWindow(display_, window_);
        XSync(display_, False);
    }

    // Waits (bounded) for the next press on this window; false when none came.
    // With 0 more tries: only the presses the server has already sent.
    bool next_press(XButtonEvent& press, int more_tries = 200)
    {
        XSync(display_, False);
        for (int tries = 0;; ++tries) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == ButtonPress) {
                    press = event.xbutton;
                    return true;
                }
            }
            if (tries >= more_tries) {
                return false;
            }
            usleep(10000);
        }
    }

    ScreenPoint pointer() const
    {
        Window root, child;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y,
                      &win_x, &win_y, &mask);
        return {root_x, root_y};
    }

    static ScreenRegion region() { return {x, y, width, height}; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
};

struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};

Wav read_wav(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    Wav wav;
    auto u16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return wav;
    }
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            wav.channels = u16(at + 10);
            wav.rate = static_cast<int>(u32(at + 12));
            wav.bits = u16(at + 22);
        } else if (id == "data") {
            // The length field may not be final; the samples run to the end of the file.
            for (std::size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
                wav.samples.push_back(static_cast<std::int16_t>(u16(i)));
            }
            break;
        }
        at += 8 + size;
    }
    return wav;
}

class NoticeLog : public MonitorEvents {
public:
    void counted(int, const GrayFrame&) override {}
    void notice(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        notices.push_back(text);
    }
    std::mutex mutex;
    std::vector<std::string> notices;
};

class RealDesktop : public ::testing::Test {
protected:
    std::unique_ptr<DesktopIo> open()
    {
        state.monitoring = true;
        return open_desktop_io(state, events);
    }

    MonitorState state;
    NoticeLog events;
};

TEST_F(RealDesktop, JudgesTheFramedPageOnTheRealScreenAnewAtEveryCheck)
{
    PageWindow page;
    const auto io = open();
    WatchDecision decision(state, BlankRule{0.99});
    GrayFrame frame;
    const auto blank_now = [&] {
        return is_blank_screen(PageWindow::region(), *io, state.desktop_turn(), decision, frame);
    };

    EXPECT_TRUE(blank_now());
    EXPECT_EQ(frame.width, PageWindow::width);
    EXPECT_EQ(frame.height, PageWindow::height);
    EXPECT_EQ(frame.pixels.size(), static_cast<std::size_t>(PageWindow::width * PageWindow::height));
    const GrayFrame blank_frame = frame;
    page.write_lines();
    EXPECT_FALSE(blank_now());
    EXPECT_FALSE(same_frame(frame, blank_frame));
    page.wipe();
    EXPECT_TRUE(blank_now());
    EXPECT_TRUE(same_frame(frame, blank_frame));
}

TEST_F(RealDesktop, ClicksThePrimaryButtonAtTheAbsolutePointAndCanPutThePointerBack)
{
    PageWindow page;
    const auto io = open();
    const ScreenPoint before{PageWindow::x + 200, PageWindow::y + 10};
    io->move_pointer(before);
    ASSERT_EQ(io->pointer_position(), before);
    const ScreenPoint target{PageWindow::x + 37, PageWindow::y + 53};

    io->click(target);

    XButtonEvent press{};
    ASSERT_TRUE(page.next_press(press));
    EXPECT_EQ(press.button, static_cast<unsigned>(Button1));
    EXPECT_EQ(press.x_root, target.x);
    EXPECT_EQ(press.y_root, target.y);
    EXPECT_EQ(page.pointer(), target);
    EXPECT_EQ(io->pointer_position(), target);

    io->move_pointer(before);
    EXPECT_EQ(page.pointer(), before);
    EXPECT_FALSE(page.next_press(press, 0)) << "moving the pointer back must not click";
}

TEST_F(RealDesktop, ToneIs2000HzFor500MillisecondsAndStartsWithoutWaiting)
{
    std::filesystem::remove(tone_file());
    {
        const auto io = open();
        io->tone();
        // The tone plays on its own thread; closing the desktop lets it finish.
    }

    const Wav wav = read_wav(tone_file());
    ASSERT_GT(wav.rate, 0) << "no WAV written to " << tone_file();
    ASSERT_EQ(wav.bits, 16);
    ASSERT_EQ(wav.channels, 1);
    const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
    EXPECT_NEAR(seconds, 0.5, 0.01);
    int crossings = 0;
    for (std::size_t i = 1; i < wav.samples.size(); ++i) {
        crossings += (wav.samples[i - 1] < 0) != (wav.samples[i] < 0) ? 1 : 0;
    }
    EXPECT_NEAR(crossings / 2.0 / seconds, 2000.0, 20.0);
    std::lock_guard lock(events.mutex);
    EXPECT_TRUE(events.notices.empty());
}

TEST_F(RealDesktop, PauseTakesFractionalSecondsAndEndsAtOnceOnStop)
{
    const auto io = open();
    const auto start = std::chrono::steady_clock::now();
    io->sleep(0.03);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    std::thread stopper([this] { state.stop(); });
    io->sleep(86400.0);  // returns only because Stop cut it short
    stopper.join();
    EXPECT_FALSE(state.monitoring.load());
}

}  // namespace

// ALSA's "default" goes to a WAV file in a private HOME, set before ALSA reads
// its configuration.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    char pattern[] = "/tmp/blankwatch-alsa-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    alsa_home = pattern;
    std::ofstream(alsa_home / ".asoundrc")
        << "pcm.!default { type file slave.pcm \"null\" file \"" << tone_file().string()
        << "\" format \"wav\" }\n";
    setenv("HOME", pattern, 1);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(alsa_home);
    return result;
}
