// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "platform/x11/x11_screen_capture.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::next_button_event;
using testing::open_test_display;
using testing::PatternWindow;
using testing::XvfbServer;

// A 1280x1024 monitor with a 1024x768 one on its right, top-aligned: the
// desktop is 2304x1024 and has a hole below the right monitor.
constexpr ScreenRegion left_monitor{0, 0, 1280, 1024};
constexpr ScreenRegion right_monitor{1280, 0, 1024, 768};

std::vector<ScreenRegion> sorted(std::vector<ScreenRegion> regions)
{
    std::sort(regions.begin(), regions.end(), [](const ScreenRegion& a, const ScreenRegion& b) {
        return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
    });
    return regions;
}

// Both events of one click, at the absolute point, on the window.
::testing::AssertionResult clicked_at(Display* display, const PatternWindow& window, const ScreenPoint& point)
{
    for (int type : {ButtonPress, ButtonRelease}) {
        const std::optional<XButtonEvent> event = next_button_event(display);
        if (!event) {
            return ::testing::AssertionFailure() << "no button event";
        }
        if (event->type != type || event->window != window.id() || event->x_root != point.x ||
            event->y_root != point.y || event->x != point.x - window.x() || event->y != point.y - window.y()) {
            return ::testing::AssertionFailure() << "event type " << event->type << " at root (" << event->x_root
                                                 << ", " << event->y_root << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

std::string refusal(const std::function<void()>& action)
{
    try {
        action();
        return "";
    } catch (const PlatformError& error) {
        return error.what();
    }
}

class TwoMonitorTest : public ::testing::Test {
protected:
    XvfbServer server{XvfbServer::Options{.width = 2304, .height = 1024, .depth = 24, .extra_args = {}}};
    DisplayPtr test_display = open_test_display(server.display_name());
    bool layout_set = (testing::set_monitors(test_display.get(), {left_monitor, right_monitor}), true);
    std::shared_ptr<X11Connection> connection = std::make_shared<X11Connection>(server.display_name().c_str());
    X11ScreenCapture capture{connection};
    X11PointerClick click{connection};
};

TEST_F(TwoMonitorTest, TheConnectionListsBothMonitors)
{
    const std::optional<std::vector<ScreenRegion>> monitors = connection->monitors();
    ASSERT_TRUE(monitors);
    EXPECT_EQ(sorted(*monitors), sorted({left_monitor, right_monitor}));
}

TEST_F(TwoMonitorTest, WindowsOnTheSecondMonitorAndAcrossTheSeamAreCapturedPixelForPixel)
{
    PatternWindow on_right(test_display.get(), 1400, 100, 904, 668);
    on_right.paint(11);
    const std::vector<ScreenRegion> on_right_regions = {
        {1400, 100, 904, 668},   // down to the right monitor's corner
        {1650, 300, 123, 77},
        {2303, 767, 1, 1},
    };
    for (const ScreenRegion& region : on_right_regions) {
        SCOPED_TRACE(to_string(region));
        EXPECT_TRUE(on_right.frame_matches(capture.capture(region), region));
    }

    PatternWindow across(test_display.get(), 1180, 50, 200, 300);
    across.paint(12);
    const ScreenRegion seam{1180, 50, 200, 300};
    EXPECT_TRUE(across.frame_matches(capture.capture(seam), seam));
}

TEST_F(TwoMonitorTest, ClickOnTheSecondMonitorReachesTheWindowThere)
{
    PatternWindow window(test_display.get(), 1400, 100, 500, 400, ButtonPressMask | ButtonReleaseMask);
    const ScreenPoint point{1650, 300};
    click.click_at(point);
    EXPECT_TRUE(clicked_at(test_display.get(), window, point));
    EXPECT_EQ(click.pointer_position(), point);
}

struct PointCase {
    ScreenPoint point;
    bool on_a_monitor;
};

TEST_F(TwoMonitorTest, PointsOnAMonitorAreClickedAndPointsOnNoneAreRefused)
{
    PatternWindow desktop(test_display.get(), 0, 0, 2304, 1024, ButtonPressMask | ButtonReleaseMask);
    const std::vector<PointCase> cases = {
        {{1279, 1023}, true}, {{1280, 767}, true},   {{2303, 767}, true},  {{2303, 0}, true},
        {{1280, 768}, false}, {{2303, 1023}, false}, {{1500, 900}, false}, {{2304, 0}, false},
        {{-1, 0}, false},     {{0, 1024}, false},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(to_string(c.point));
        if (c.on_a_monitor) {
            click.click_at(c.point);
            EXPECT_TRUE(clicked_at(test_display.get(), desktop, c.point));
            continue;
        }
        const ScreenPoint before = click.pointer_position();
        for (const std::string& message : {refusal([&] { click.click_at(c.point); }),
                                           refusal([&] { click.move_pointer(c.point); })}) {
            EXPECT_NE(message.find(to_string(c.point)), std::string::npos) << message;
            EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
            EXPECT_NE(message.find("桌面大小 2304×1024"), std::string::npos) << message;
            EXPECT_NE(message.find(to_string(right_monitor)), std::string::npos) << message;
        }
        EXPECT_EQ(click.pointer_position(), before);
    }
    // The refused points sent nothing: the next events are this click's.
    click.click_at({640, 512});
    EXPECT_TRUE(clicked_at(test_display.get(), desktop, {640, 512}));
}

struct RegionCase {
    ScreenRegion region;
    bool on_monitors;
};

TEST_F(TwoMonitorTest, RegionsReachingOffEveryMonitorAreRefusedWithTheRegionAndTheDesktop)
{
    const std::vector<RegionCase> cases = {
        {{1200, 700, 200, 100}, false},  // across the seam, into the hole
        {{1280, 700, 100, 69}, false},   // one row into the hole
        {{1280, 700, 100, 68}, true},
        {{2204, 668, 100, 100}, true},   // the right monitor's bottom corner
        {{2205, 668, 100, 100}, false},  // one column past the desktop
        {{0, 0, 2304, 1024}, false},     // the whole bounding rectangle
        {{0, 0, 1280, 1024}, true},
        {{1500, 800, 50, 50}, false},    // wholly in the hole
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(to_string(c.region));
        const std::string message = refusal([&] { capture.capture(c.region); });
        if (c.on_monitors) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find("无法截取屏幕区域 " + to_string(c.region)), std::string::npos) << message;
        EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
        EXPECT_NE(message.find("桌面大小 2304×1024"), std::string::npos) << message;
        EXPECT_NE(message.find("请重新框选区域"), std::string::npos) << message;
    }
}

TEST_F(TwoMonitorTest, ALayoutChangeCountsFromTheNextCallOn)
{
    const ScreenRegion in_the_hole{1500, 800, 50, 50};
    EXPECT_THROW(capture.capture(in_the_hole), PlatformError);

    // The right monitor now fills the hole (a larger one plugged in).
    testing::set_monitors(test_display.get(), {left_monitor, {1280, 0, 1024, 1024}});
    EXPECT_NO_THROW(capture.capture(in_the_hole));
    EXPECT_NO_THROW(click.move_pointer({1500, 900}));
    EXPECT_EQ(click.pointer_position(), (ScreenPoint{1500, 900}));

    // The right monitor is unplugged: a region framed on it is off screen now.
    testing::set_monitors(test_display.get(), {left_monitor});
    const std::string message = refusal([&] { capture.capture({1400, 100, 200, 200}); });
    EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
    EXPECT_NE(message.find(to_string(left_monitor)), std::string::npos) << message;
    EXPECT_THROW(click.click_at({1500, 100}), PlatformError);
}

struct SourceCase {
    const char* name;
    XvfbServer::Options options;
    std::vector<ScreenRegion> monitors;
};

TEST(MonitorSources, XineramaScreensElseRandrMonitorsElseTheRootWindow)
{
    const std::vector<SourceCase> cases = {
        {"RandR", {}, {{0, 0, 640, 480}}},
        {"neither extension", {.extra_args = {"-extension", "RANDR"}}, {{0, 0, 640, 480}}},
        // Xvfb puts every screen of a Xinerama desktop at the origin.
        {"Xinerama over two X screens",
         {.extra_args = {"+xinerama", "-screen", "1", "1024x768x24"}},
         {{0, 0, 640, 480}, {0, 0, 1024, 768}}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        XvfbServer server(c.options);
        X11Connection connection(server.display_name().c_str());
        const std::optional<std::vector<ScreenRegion>> monitors = connection.monitors();
        ASSERT_TRUE(monitors);
        EXPECT_EQ(sorted(*monitors), sorted(c.monitors));
    }
}

}  // namespace
}  // namespace blankwatch
