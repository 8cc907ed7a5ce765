// Capture and clicks on a desktop of two monitors: a 1024x768 primary with a
// 1280x1024 monitor on its left, top-aligned, as scripts/test-windows sets up
// for Wine. The left monitor lies at negative x; below the primary is a hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/send_input_click.h"
#include "platform/win/virtual_desktop.h"
#include "test_window.h"

namespace blankwatch {
namespace {

using testing::TestWindow;

constexpr ScreenRegion primary_monitor{0, 0, 1024, 768};
constexpr ScreenRegion left_monitor{-1280, 0, 1280, 1024};
constexpr ScreenRegion whole_desktop{-1280, 0, 2304, 1024};

RECT rect_of(const ScreenRegion& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

bool same_colour(const BgrxFrame& frame, int x, int y, COLORREF colour)
{
    const std::uint8_t* p = frame.data + static_cast<std::size_t>(y) * frame.stride + static_cast<std::size_t>(x) * 4;
    return p[0] == GetBValue(colour) && p[1] == GetGValue(colour) && p[2] == GetRValue(colour);
}

// How many pixels of the frame rectangle lack the colour.
int wrong_pixels(const BgrxFrame& frame, const RECT& rect, COLORREF colour)
{
    int wrong = 0;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            wrong += same_colour(frame, x, y, colour) ? 0 : 1;
        }
    }
    return wrong;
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

ScreenPoint cursor()
{
    POINT p{};
    GetCursorPos(&p);
    return {p.x, p.y};
}

class TwoMonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }

    void SetUp() override
    {
        std::vector<ScreenRegion> monitors = monitor_rectangles();
        std::sort(monitors.begin(), monitors.end(), [](const ScreenRegion& a, const ScreenRegion& b) {
            return std::tie(a.x, a.y) < std::tie(b.x, b.y);
        });
        ASSERT_EQ(monitors, (std::vector<ScreenRegion>{left_monitor, primary_monitor}))
            << "needs the two-monitor desktop that scripts/test-windows sets up";
        ASSERT_EQ(virtual_desktop(), whole_desktop);
    }

    // Captures until the frame shows what `ok` expects: Wine draws a little
    // after Win32 reports the window shown.
    BgrxFrame capture_when(const ScreenRegion& region, const std::function<bool(const BgrxFrame&)>& ok)
    {
        BgrxFrame frame;
        testing::pump_until([&] {
            frame = capture.capture(region);
            return ok(frame);
        });
        return frame;
    }

    GdiScreenCapture capture;
    SendInputClick click;
};

TEST_F(TwoMonitorTest, WindowsAtNegativeCoordinatesAndAcrossTheSeamAreCaptured)
{
    const COLORREF top = RGB(200, 30, 10);
    const COLORREF bottom = RGB(20, 180, 60);
    TestWindow on_left({-1200, 100, -1000, 260}, {{{0, 0, 200, 80}, top}, {{0, 80, 200, 160}, bottom}});
    const ScreenRegion region{-1200, 100, 200, 160};
    const BgrxFrame frame = capture_when(region, [&](const BgrxFrame& f) {
        return same_colour(f, 0, 0, top) && same_colour(f, 199, 159, bottom);
    });
    EXPECT_EQ(wrong_pixels(frame, {0, 0, 200, 80}, top), 0);
    EXPECT_EQ(wrong_pixels(frame, {0, 80, 200, 160}, bottom), 0);

    const COLORREF left_half = RGB(40, 70, 230);
    const COLORREF right_half = RGB(250, 240, 5);
    TestWindow across({-100, 200, 100, 300}, {{{0, 0, 100, 100}, left_half}, {{100, 0, 200, 100}, right_half}});
    const ScreenRegion seam{-100, 200, 200, 100};
    const BgrxFrame both = capture_when(seam, [&](const BgrxFrame& f) {
        return same_colour(f, 0, 0, left_half) && same_colour(f, 199, 99, right_half);
    });
    EXPECT_EQ(wrong_pixels(both, {0, 0, 100, 100}, left_half), 0);
    EXPECT_EQ(wrong_pixels(both, {100, 0, 200, 100}, right_half), 0);
}

TEST_F(TwoMonitorTest, ClickAndMoveOnTheLeftMonitorLandAtTheirPoint)
{
    TestWindow window({-1200, 100, -960, 280}, {{{0, 0, 240, 180}, RGB(255, 255, 255)}});
    testing::pump_for(std::chrono::milliseconds(200));
    const ScreenPoint point{-1163, 191};
    click.click_at(point);
    ASSERT_TRUE(testing::pump_until([&] { return window.buttons().size() >= 2; }));
    EXPECT_EQ(window.buttons()[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(window.buttons()[0].client.x, 37);
    EXPECT_EQ(window.buttons()[0].client.y, 91);
    EXPECT_EQ(click.pointer_position(), point);

    for (const ScreenPoint& to : {ScreenPoint{-1280, 0}, ScreenPoint{-1, 1023}, ScreenPoint{1023, 767},
                                  ScreenPoint{0, 0}}) {
        SCOPED_TRACE(to_string(to));
        click.move_pointer(to);
        EXPECT_EQ(click.pointer_position(), to);
        EXPECT_EQ(cursor(), to);
    }
}

TEST_F(TwoMonitorTest, PointsInTheHoleBelowThePrimaryAreRefusedAndSendNothing)
{
    TestWindow window(rect_of(whole_desktop), {{{0, 0, whole_desktop.width, whole_desktop.height}, RGB(0, 0, 0)}});
    testing::pump_for(std::chrono::milliseconds(100));
    const ScreenPoint start{-640, 512};
    click.move_pointer(start);
    for (const ScreenPoint& hole : {ScreenPoint{0, 768}, ScreenPoint{1023, 1023}, ScreenPoint{500, 900}}) {
        SCOPED_TRACE(to_string(hole));
        for (const std::string& message :
             {refusal([&] { click.click_at(hole); }), refusal([&] { click.move_pointer(hole); })}) {
            EXPECT_NE(message.find(to_string(hole)), std::string::npos) << message;
            EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
            EXPECT_NE(message.find(to_string(whole_desktop)), std::string::npos) << message;
        }
        EXPECT_EQ(click.pointer_position(), start);
    }
    // The left monitor's part beside the hole is on a monitor.
    click.click_at({-1, 900});
    ASSERT_TRUE(testing::pump_until([&] { return window.buttons().size() >= 2; }));
    testing::pump_for(std::chrono::milliseconds(50));
    ASSERT_EQ(window.buttons().size(), 2u);
    EXPECT_EQ(window.buttons()[0].client.x, 1279);
    EXPECT_EQ(window.buttons()[0].client.y, 900);
}

struct RegionCase {
    ScreenRegion region;
    bool on_monitors;
};

TEST_F(TwoMonitorTest, RegionsReachingIntoTheHoleAreRefusedWithTheRegionAndTheDesktop)
{
    const std::vector<RegionCase> cases = {
        {{-100, 700, 200, 100}, false},  // across the seam, into the hole
        {{-100, 668, 200, 100}, true},   // across the seam, down to the primary's bottom
        {{0, 700, 100, 69}, false},      // one row into the hole
        {{-1280, 924, 100, 100}, true},  // the left monitor's bottom corner
        {{-1281, 0, 100, 100}, false},   // one column left of the desktop
        {{0, 0, 1024, 768}, true},
        {whole_desktop, false},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(to_string(c.region));
        const std::string message = refusal([&] { capture.capture(c.region); });
        if (c.on_monitors) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find("无法截取屏幕区域 " + to_string(c.region)), std::string::npos) << message;
        EXPECT_NE(message.find("虚拟桌面 " + to_string(whole_desktop)), std::string::npos) << message;
        EXPECT_NE(message.find("请重新框选区域"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace blankwatch
