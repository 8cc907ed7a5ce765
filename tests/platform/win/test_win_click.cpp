#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/send_input_click.h"
#include "platform/win/virtual_desktop.h"
#include "test_window.h"

namespace blankwatch {
namespace {

using testing::ButtonMessage;
using testing::TestWindow;

// How Windows turns normalised coordinates back into pixels.
int to_pixel(int normalised, int origin, int size)
{
    return origin + static_cast<int>(std::int64_t{normalised} * size / 65536);
}

TEST(NormaliseToDesktop, EveryPixelOfCommonDesktopsMapsBackToItself)
{
    const std::vector<ScreenRegion> desktops = {
        {0, 0, 1280, 1024}, {0, 0, 1920, 1080}, {-1280, 0, 3200, 1080}, {0, -1440, 2560, 2520},
        {-1, -1, 3, 3},     {0, 0, 1, 1},       {0, 0, 7681, 4321},     {-3840, -2160, 11520, 6480},
    };
    for (const ScreenRegion& desktop : desktops) {
        int wrong = 0;
        for (int dx = 0; dx < std::max(desktop.width, desktop.height); ++dx) {
            const ScreenPoint point{desktop.x + std::min(dx, desktop.width - 1),
                                    desktop.y + std::min(dx, desktop.height - 1)};
            const NormalisedPoint n = normalise_to_desktop(point, desktop);
            const bool in_range = n.x >= 0 && n.x <= 65535 && n.y >= 0 && n.y <= 65535;
            if (!in_range || to_pixel(n.x, desktop.x, desktop.width) != point.x ||
                to_pixel(n.y, desktop.y, desktop.height) != point.y) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << to_string(desktop);
    }
}

TEST(NormaliseToDesktop, PointsOffTheDesktopAreRefused)
{
    const ScreenRegion desktop{-1280, 0, 3200, 1080};
    for (const ScreenPoint point : {ScreenPoint{-1281, 0}, ScreenPoint{1920, 0}, ScreenPoint{0, -1},
                                    ScreenPoint{0, 1080}, ScreenPoint{-2147483647 - 1, 0}}) {
        EXPECT_THROW(normalise_to_desktop(point, desktop), PlatformError) << to_string(point);
    }
}

class SendInputClickTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }

    static ScreenPoint cursor()
    {
        POINT p{};
        GetCursorPos(&p);
        return {p.x, p.y};
    }

    // Waits until the window has seen a press and a release.
    static bool got_click(const TestWindow& window)
    {
        return testing::pump_until([&] { return window.buttons().size() >= 2; });
    }

    static void expect_one_left_click_at(const TestWindow& window, POINT client)
    {
        testing::pump_for(std::chrono::milliseconds(50));
        ASSERT_EQ(window.buttons().size(), 2u);
        const ButtonMessage& down = window.buttons()[0];
        const ButtonMessage& up = window.buttons()[1];
        EXPECT_EQ(down.message, static_cast<UINT>(WM_LBUTTONDOWN));
        EXPECT_EQ(up.message, static_cast<UINT>(WM_LBUTTONUP));
        EXPECT_EQ(down.client.x, client.x);
        EXPECT_EQ(down.client.y, client.y);
        EXPECT_EQ(up.client.x, client.x);
        EXPECT_EQ(up.client.y, client.y);
    }

    SendInputClick click;
};

TEST_F(SendInputClickTest, ReachesTheWindowAtTheRightClientPoint)
{
    TestWindow window({300, 200, 540, 380}, {{{0, 0, 240, 180}, RGB(255, 255, 255)}});
    testing::pump_for(std::chrono::milliseconds(200));

    click.click_at({337, 291});

    ASSERT_TRUE(got_click(window));
    expect_one_left_click_at(window, {37, 91});
    EXPECT_EQ(cursor(), (ScreenPoint{337, 291}));
}

TEST_F(SendInputClickTest, LandsExactlyOnTheCornersAndTheCentreOfTheDesktop)
{
    const ScreenRegion desktop = virtual_desktop();
    const int right = desktop.x + desktop.width - 1;
    const int bottom = desktop.y + desktop.height - 1;
    const std::vector<ScreenPoint> points = {{desktop.x, desktop.y},
                                             {right, desktop.y},
                                             {desktop.x, bottom},
                                             {right, bottom},
                                             {desktop.x + desktop.width / 2, desktop.y + desktop.height / 2}};
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        // A fresh window each time, covering the whole desktop, takes the click.
        TestWindow window({desktop.x, desktop.y, desktop.x + desktop.width, desktop.y + desktop.height},
                          {{{0, 0, desktop.width, desktop.height}, RGB(0, 0, 0)}});
        testing::pump_for(std::chrono::milliseconds(100));

        click.click_at(point);

        ASSERT_TRUE(got_click(window));
        EXPECT_EQ(cursor(), point);
        expect_one_left_click_at(window, {point.x - desktop.x, point.y - desktop.y});
    }
}

TEST_F(SendInputClickTest, PointOffTheDesktopSendsNothing)
{
    const ScreenRegion desktop = virtual_desktop();
    TestWindow window({desktop.x, desktop.y, desktop.x + desktop.width, desktop.y + desktop.height},
                      {{{0, 0, desktop.width, desktop.height}, RGB(0, 0, 0)}});
    click.click_at({desktop.x + 5, desktop.y + 5});
    ASSERT_TRUE(got_click(window));
    const std::size_t seen = window.buttons().size();

    const ScreenPoint off{desktop.x + desktop.width, desktop.y + 5};
    try {
        click.click_at(off);
        ADD_FAILURE() << "clicked off the desktop";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("无法在 " + to_string(off) + " 处点击"), std::string::npos)
            << error.what();
    }
    testing::pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(window.buttons().size(), seen);
    EXPECT_EQ(cursor(), (ScreenPoint{desktop.x + 5, desktop.y + 5}));
}

TEST_F(SendInputClickTest, MovedPointerIsReadBackAndPressesNothing)
{
    const ScreenRegion desktop = virtual_desktop();
    TestWindow window({desktop.x, desktop.y, desktop.x + desktop.width, desktop.y + desktop.height},
                      {{{0, 0, desktop.width, desktop.height}, RGB(0, 0, 0)}});
    testing::pump_for(std::chrono::milliseconds(100));
    const int right = desktop.x + desktop.width - 1;
    const int bottom = desktop.y + desktop.height - 1;
    for (const ScreenPoint& point : {ScreenPoint{desktop.x, desktop.y}, ScreenPoint{right, bottom},
                                     ScreenPoint{right, desktop.y}, ScreenPoint{desktop.x + 417, desktop.y + 233}}) {
        SCOPED_TRACE(to_string(point));
        click.move_pointer(point);
        EXPECT_EQ(click.pointer_position(), point);
        EXPECT_EQ(cursor(), point);
    }
    // The moves pressed nothing: the only button messages are this click's.
    click.click_at({desktop.x + 300, desktop.y + 200});
    ASSERT_TRUE(got_click(window));
    expect_one_left_click_at(window, {300, 200});
    EXPECT_EQ(click.pointer_position(), (ScreenPoint{desktop.x + 300, desktop.y + 200}));
}

TEST_F(SendInputClickTest, PositionIsWhereTheUserPutThePointer)
{
    click.move_pointer({50, 60});
    for (const ScreenPoint& user : {ScreenPoint{12, 34}, ScreenPoint{600, 450}}) {
        ASSERT_TRUE(SetCursorPos(user.x, user.y));
        EXPECT_EQ(click.pointer_position(), user);
    }
}

TEST_F(SendInputClickTest, MovesOffTheDesktopAreRefusedAndLeaveThePointer)
{
    const ScreenRegion desktop = virtual_desktop();
    const ScreenPoint start{desktop.x + 40, desktop.y + 30};
    click.move_pointer(start);
    for (const ScreenPoint& off : {ScreenPoint{desktop.x - 1, desktop.y}, ScreenPoint{desktop.x + desktop.width, 5},
                                   ScreenPoint{5, desktop.y + desktop.height}}) {
        try {
            click.move_pointer(off);
            ADD_FAILURE() << "moved to " << to_string(off);
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("无法把鼠标移到 " + to_string(off)), std::string::npos) << message;
            EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
        }
        EXPECT_EQ(click.pointer_position(), start);
    }
}

}  // namespace
}  // namespace blankwatch
