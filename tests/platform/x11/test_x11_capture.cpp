// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_parts.h"
#include "platform/platform_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_screen_capture.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::EnvOverride;
using testing::open_test_display;
using testing::PatternWindow;
using testing::XvfbServer;

constexpr int window_x = 37;
constexpr int window_y = 53;
constexpr int window_width = 300;
constexpr int window_height = 200;

std::unique_ptr<X11ScreenCapture> make_capture(const XvfbServer& server)
{
    return std::make_unique<X11ScreenCapture>(std::make_shared<X11Connection>(server.display_name().c_str()));
}

// Screen regions inside the pattern window, relative to its corner.
ScreenRegion in_window(int dx, int dy, int width, int height)
{
    return ScreenRegion{window_x + dx, window_y + dy, width, height};
}

// Run once on a server with MIT-SHM and once on one without it (the XGetImage path).
class CaptureTest : public ::testing::TestWithParam<bool> {
protected:
    static XvfbServer::Options server_options()
    {
        XvfbServer::Options options;
        if (!GetParam()) {
            options.extra_args = {"-extension", "MIT-SHM"};
        }
        return options;
    }

    XvfbServer server{server_options()};
    DisplayPtr test_display = open_test_display(server.display_name());
    PatternWindow window{test_display.get(), window_x, window_y, window_width, window_height};
};

TEST_P(CaptureTest, PathMatchesWhatTheServerOffers)
{
    ASSERT_EQ(XShmQueryExtension(test_display.get()) == True, GetParam());
    EXPECT_EQ(make_capture(server)->uses_shared_memory(), GetParam());
}

// What every desktop offers is in the shared capture suite; here what X11's
// two ways of reading the screen add.
TEST_P(CaptureTest, ASecondCaptureOfTheSameSizeReusesTheSharedImage)
{
    auto capture = make_capture(server);
    const ScreenRegion region = in_window(10, 20, 120, 90);
    window.paint(2);
    const BgrxFrame first = capture->capture(region);
    ASSERT_TRUE(window.frame_matches(first, region));
    const std::uint8_t* first_pixels = first.data;
    window.paint(3);
    const BgrxFrame second = capture->capture(region);
    EXPECT_TRUE(window.frame_matches(second, region));
    if (GetParam()) {
        EXPECT_EQ(second.data, first_pixels) << "same size must reuse the shared image";
    }
    EXPECT_EQ(capture->uses_shared_memory(), GetParam());
}

struct BadRegion {
    ScreenRegion region;
    const char* reason;  // a part of the message
};

TEST_P(CaptureTest, BadRegionsThrowAndTheConnectionStaysUsable)
{
    window.paint(7);
    auto capture = make_capture(server);
    const std::vector<BadRegion> cases = {
        {{630, 0, 20, 20}, "不完全在屏幕内"},
        {{0, 470, 10, 11}, "不完全在屏幕内"},
        {{-1, 0, 10, 10}, "不完全在屏幕内"},
        {{0, 0, 641, 480}, "不完全在屏幕内"},
        {{0, 0, 0, 10}, "大于 0"},
        {{0, 0, 10, -3}, "大于 0"},
        // 16-bit fields on the wire: these would wrap to (10, 0, 10, 10) and (0, 0, 16, 10).
        {{65546, 0, 10, 10}, "X11 能表示的范围"},
        {{0, 0, 65552, 10}, "X11 能表示的范围"},
    };
    for (const BadRegion& bad : cases) {
        SCOPED_TRACE(to_string(bad.region));
        try {
            capture->capture(bad.region);
            ADD_FAILURE() << "no PlatformError";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("无法截取屏幕区域 " + to_string(bad.region)), std::string::npos) << message;
            EXPECT_NE(message.find(bad.reason), std::string::npos) << message;
        }
        const ScreenRegion good = in_window(1, 1, 50, 40);
        EXPECT_TRUE(window.frame_matches(capture->capture(good), good));
    }
}

TEST_P(CaptureTest, OutsideTheScreenNamesTheScreenSize)
{
    auto capture = make_capture(server);
    try {
        capture->capture(ScreenRegion{600, 400, 100, 100});
        FAIL() << "no PlatformError";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("640×480"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("请重新框选区域"), std::string::npos) << error.what();
    }

    // While the screen shrinks the monitors can still reach beyond it for a
    // moment; then the server itself refuses the read.
    testing::set_monitors(test_display.get(), {{0, 0, 2000, 480}});
    try {
        capture->capture(ScreenRegion{600, 380, 100, 100});
        FAIL() << "no PlatformError";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("640×480"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("BadMatch"), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CaptureTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("SharedMemory") : std::string("GetImage");
                         });

// Stands in for the toolkit's handler, installed before ours.
int foreign_errors = 0;
int count_foreign_error(Display*, XErrorEvent* event)
{
    if (event->error_code == BadMatch) {
        ++foreign_errors;
    }
    return 0;
}

// Monitors wider than the 640x480 screen let a capture past our own check, so
// that the server answers it with an X error.
void let_captures_reach_past_the_screen(const XvfbServer& server)
{
    DisplayPtr display = open_test_display(server.display_name());
    testing::set_monitors(display.get(), {{0, 0, 2000, 480}});
}

TEST(CaptureErrorHandlers, ErrorsOfOtherConnectionsStillReachTheHandlerInstalledBefore)
{
    XvfbServer server;
    let_captures_reach_past_the_screen(server);
    DisplayPtr foreign = open_test_display(server.display_name());
    XErrorHandler before = XSetErrorHandler(count_foreign_error);
    foreign_errors = 0;

    auto capture = make_capture(server);
    EXPECT_THROW(capture->capture(ScreenRegion{600, 0, 100, 10}), PlatformError);
    EXPECT_EQ(foreign_errors, 0) << "our connection's error went to the other handler";

    XImage* image = XGetImage(foreign.get(), DefaultRootWindow(foreign.get()), 600, 0, 100, 10, AllPlanes, ZPixmap);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(foreign_errors, 1) << "the other connection's error didn't reach its handler";

    // Two of our connections keep their errors apart.
    auto second = make_capture(server);
    EXPECT_THROW(capture->capture(ScreenRegion{0, 0, 1000, 10}), PlatformError);
    EXPECT_NO_THROW(second->capture(ScreenRegion{0, 0, 100, 10}));

    XSetErrorHandler(before);
}

TEST(CaptureErrorHandlers, ConnectionsOnTwoThreadsKeepTheirErrorsApart)
{
    XvfbServer server;
    let_captures_reach_past_the_screen(server);
    auto failing = make_capture(server);
    auto working = make_capture(server);
    constexpr int rounds = 300;
    int failing_threw = 0;
    int working_threw = 0;
    // The handler is process-wide: an error of one thread's connection must
    // neither be lost nor land on the other's.
    std::thread bad([&] {
        for (int i = 0; i < rounds; ++i) {
            try {
                failing->capture(ScreenRegion{600, 0, 100 + i % 7, 10});
            } catch (const PlatformError&) {
                ++failing_threw;
            }
        }
    });
    std::thread good([&] {
        for (int i = 0; i < rounds; ++i) {
            try {
                working->capture(ScreenRegion{0, 0, 100 + i % 7, 10});
            } catch (const PlatformError&) {
                ++working_threw;
            }
        }
    });
    bad.join();
    good.join();
    EXPECT_EQ(failing_threw, rounds);
    EXPECT_EQ(working_threw, 0);
}

TEST(CaptureLostServer, KilledServerMakesCaptureAndClickThrowAndTheProcessGoesOn)
{
    auto server = std::make_unique<XvfbServer>();
    EnvOverride display("DISPLAY", server->display_name().c_str());
    DesktopParts io = open_desktop_parts();
    EXPECT_NO_THROW(io.capture->capture(ScreenRegion{0, 0, 64, 48}));

    server->kill_now();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            io.capture->capture(ScreenRegion{0, 0, 64, 48});
            ADD_FAILURE() << "capture after the server died didn't throw";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("连接已断开"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(io.click->click_at(ScreenPoint{5, 5}), PlatformError);
    io = DesktopParts{};  // closing the dead connection must not end the process either

    // Nothing process-wide was spoiled: a new server works as before.
    XvfbServer fresh;
    auto capture = make_capture(fresh);
    EXPECT_EQ(capture->capture(ScreenRegion{0, 0, 640, 480}).width, 640);
}

// The toolkit's own lost-display handler ends the process (Qt's does); it must
// still do so for its connection, and never be reached for ours.
TEST(CaptureLostServer, OtherConnectionsKeepTheirLostDisplayHandler)
{
    XvfbServer server;
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        XSetIOErrorHandler([](Display*) -> int { _exit(42); });
        Display* foreign = XOpenDisplay(server.display_name().c_str());
        auto capture = make_capture(server);
        capture->capture(ScreenRegion{0, 0, 10, 10});
        char go = 0;
        (void)write(to_parent[1], "r", 1);
        (void)read(to_child[0], &go, 1);
        try {
            capture->capture(ScreenRegion{0, 0, 10, 10});
        } catch (const PlatformError&) {
            (void)write(to_parent[1], "t", 1);
        }
        XSync(foreign, False);  // the toolkit's handler ends the process here
        _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    char note = 0;
    ASSERT_EQ(read(to_parent[0], &note, 1), 1);
    EXPECT_EQ(note, 'r');
    server.kill_now();
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    std::string notes;
    while (read(to_parent[0], &note, 1) == 1) {
        notes += note;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(to_parent[0]);
    close(to_child[1]);
    EXPECT_EQ(notes, "t") << "our capture didn't throw on the lost display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "the other connection's handler wasn't called";
}

}  // namespace
}  // namespace blankwatch
