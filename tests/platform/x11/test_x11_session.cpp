// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_parts.h"
#include "platform/platform_error.h"
#include "platform/session.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::EnvOverride;
using testing::open_test_display;
using testing::XvfbServer;

// The buttons the server has down, as XQueryPointer's mask reports them.
unsigned button_mask(Display* display)
{
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
    return mask & (Button1Mask | Button2Mask | Button3Mask);
}

bool becomes(Display* display, unsigned mask)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (button_mask(display) != mask && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return button_mask(display) == mask;
}

TEST(SyntheticButton, APrimaryButtonThatXTestLeftHeldIsReleasedAndNothingElse)
{
    XvfbServer server;
    EnvOverride display("DISPLAY", server.display_name().c_str());
    const DisplayPtr test = open_test_display(server.display_name());
    EXPECT_FALSE(release_synthetic_button()) << "nothing held";

    // Left held by a click that never got its release.
    XTestFakeButtonEvent(test.get(), 1, True, CurrentTime);
    XSync(test.get(), False);
    ASSERT_TRUE(becomes(test.get(), Button1Mask));
    EXPECT_TRUE(release_synthetic_button());
    EXPECT_TRUE(becomes(test.get(), 0)) << "released";
    EXPECT_FALSE(release_synthetic_button()) << "nothing more to release";

    // Another button is not ours to let go of.
    XTestFakeButtonEvent(test.get(), 3, True, CurrentTime);
    XSync(test.get(), False);
    ASSERT_TRUE(becomes(test.get(), Button3Mask));
    EXPECT_FALSE(release_synthetic_button());
    EXPECT_EQ(button_mask(test.get()), static_cast<unsigned>(Button3Mask));
    XTestFakeButtonEvent(test.get(), 3, False, CurrentTime);
    XSync(test.get(), False);
}

constexpr const char* needs_x11 = "blankwatch 需要 X11 会话";

// The message of the PlatformError that check_desktop_session throws, or "" when it passes.
std::string session_refusal()
{
    try {
        check_desktop_session();
        return "";
    } catch (const PlatformError& error) {
        return error.what();
    }
}

class SessionTest : public ::testing::Test {
protected:
    XvfbServer server;
    EnvOverride display{"DISPLAY", server.display_name().c_str()};
    EnvOverride session_type{"XDG_SESSION_TYPE", "x11"};
    EnvOverride wayland_display{"WAYLAND_DISPLAY", nullptr};
};

TEST_F(SessionTest, AnX11SessionWithAWorkingDisplayPasses)
{
    EXPECT_EQ(session_refusal(), "");
    EnvOverride no_session_type("XDG_SESSION_TYPE", nullptr);
    EXPECT_EQ(session_refusal(), "");
}

struct WaylandCase {
    const char* session_type;
    const char* wayland_display;
};

TEST_F(SessionTest, AWaylandSessionIsRefusedEvenWithAWorkingXDisplay)
{
    const std::vector<WaylandCase> cases = {
        {"wayland", nullptr},
        {"x11", "wayland-0"},
        {nullptr, "wayland-1"},
        {"wayland", "wayland-0"},
    };
    for (const WaylandCase& c : cases) {
        SCOPED_TRACE(std::string(c.session_type ? c.session_type : "(unset)") + " / " +
                     (c.wayland_display ? c.wayland_display : "(unset)"));
        EnvOverride type("XDG_SESSION_TYPE", c.session_type);
        EnvOverride wayland("WAYLAND_DISPLAY", c.wayland_display);
        const std::string message = session_refusal();
        EXPECT_NE(message.find(needs_x11), std::string::npos) << message;
        EXPECT_NE(message.find("Wayland"), std::string::npos) << message;
    }
    // An empty WAYLAND_DISPLAY names no compositor.
    EnvOverride empty("WAYLAND_DISPLAY", "");
    EXPECT_EQ(session_refusal(), "");
}

TEST_F(SessionTest, NoDisplayIsRefused)
{
    {
        EnvOverride unreachable("DISPLAY", testing::display_without_server);
        const std::string message = session_refusal();
        EXPECT_NE(message.find(needs_x11), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("\"") + testing::display_without_server + "\""), std::string::npos)
            << message;
    }
    for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
        EnvOverride none("DISPLAY", unset_or_empty);
        const std::string message = session_refusal();
        EXPECT_NE(message.find(needs_x11), std::string::npos) << message;
        EXPECT_NE(message.find("DISPLAY"), std::string::npos) << message;
    }
}

TEST(SessionServer, AServerThatCantBeReadOrClickedIsRefused)
{
    EnvOverride type("XDG_SESSION_TYPE", nullptr);
    EnvOverride wayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        XvfbServer::Options options;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{.extra_args = {"-extension", "XTEST"}}, "XTEST"},
        {{.depth = 16, .extra_args = {}}, "像素格式"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        XvfbServer server(c.options);
        EnvOverride display("DISPLAY", server.display_name().c_str());
        const std::string message = session_refusal();
        EXPECT_NE(message.find(needs_x11), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_THROW(open_desktop_parts(), PlatformError);
    }
}

}  // namespace
}  // namespace blankwatch
