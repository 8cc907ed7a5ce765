// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_parts.h"
#include "platform/platform_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::EnvOverride;
using testing::next_button_event;
using testing::open_test_display;
using testing::PatternWindow;
using testing::XvfbServer;

constexpr int window_x = 200;
constexpr int window_y = 150;

// Where and how clicks land on every desktop is in the shared click suite;
// here what only X11 has: a window manager's grab, a lost server, no XTEST.
class ClickTest : public ::testing::Test {
protected:
    XvfbServer server;
    DisplayPtr test_display = open_test_display(server.display_name());
    PatternWindow window{test_display.get(), window_x, window_y, 400, 300, ButtonPressMask | ButtonReleaseMask};
    X11PointerClick click{std::make_shared<X11Connection>(server.display_name().c_str())};

    ::testing::AssertionResult clicked_at(const ScreenPoint& point)
    {
        for (int type : {ButtonPress, ButtonRelease}) {
            const std::optional<XButtonEvent> event = next_button_event(test_display.get());
            if (!event) {
                return ::testing::AssertionFailure() << "no button event";
            }
            if (event->type != type || event->button != Button1 || event->window != window.id() ||
                event->x_root != point.x || event->y_root != point.y || event->x != point.x - window_x ||
                event->y != point.y - window_y) {
                return ::testing::AssertionFailure()
                       << "event type " << event->type << " button " << event->button << " root (" << event->x_root
                       << ", " << event->y_root << ") window (" << event->x << ", " << event->y << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }
};

// A window manager that focuses a window on the press: it holds the pointer's
// events with a synchronous grab on the root, and lets the press through to the
// window only after a while, as a busy one does.
class SlowFocusingManager {
public:
    SlowFocusingManager(const std::string& display_name, std::chrono::milliseconds delay)
        : display_(open_test_display(display_name))
    {
        Display* display = display_.get();
        XGrabButton(display, Button1, AnyModifier, DefaultRootWindow(display), False, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, 0, 0);
        XSync(display, False);
        thread_ = std::thread([display, delay] {
            XEvent event;
            do {
                XNextEvent(display, &event);
            } while (event.type != ButtonPress);
            std::this_thread::sleep_for(delay);
            XAllowEvents(display, ReplayPointer, event.xbutton.time);
            XUngrabButton(display, Button1, AnyModifier, DefaultRootWindow(display));
            XSync(display, False);
        });
    }
    ~SlowFocusingManager() { thread_.join(); }

private:
    DisplayPtr display_;
    std::thread thread_;
};

TEST_F(ClickTest, AClickTheWindowManagerHoldsBackIsReleasedAtThePointEvenWhenThePointerGoesBackAtOnce)
{
    const ScreenPoint point{317, 243};
    const ScreenPoint before{20, 20};
    for (const auto delay : {std::chrono::milliseconds(30), std::chrono::milliseconds(300)}) {
        SCOPED_TRACE(delay.count());
        click.move_pointer(before);
        {
            SlowFocusingManager manager(server.display_name(), delay);
            EXPECT_TRUE(click.click_at(point));
            // What the watch does right after a zero: the user's pointer goes back.
            click.move_pointer(before);
        }
        EXPECT_TRUE(clicked_at(point));
        EXPECT_EQ(click.pointer_position(), before);
    }
}

TEST(PointerLostServer, ReadingAndMovingThrowOnceTheServerIsGone)
{
    auto server = std::make_unique<XvfbServer>();
    X11PointerClick click{std::make_shared<X11Connection>(server->display_name().c_str())};
    click.move_pointer({5, 6});
    ASSERT_EQ(click.pointer_position(), (ScreenPoint{5, 6}));
    server->kill_now();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            click.pointer_position();
            ADD_FAILURE() << "read a pointer of a dead server";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("无法读取鼠标位置"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("连接已断开"), std::string::npos) << error.what();
        }
        EXPECT_THROW(click.move_pointer({5, 6}), PlatformError);
    }
}

TEST(ClickWithoutXTest, OpeningTheDesktopThrowsANamedReason)
{
    XvfbServer server(XvfbServer::Options{.extra_args = {"-extension", "XTEST"}});
    EnvOverride display("DISPLAY", server.display_name().c_str());
    try {
        open_desktop_parts();
        FAIL() << "no PlatformError";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("XTEST"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace blankwatch
