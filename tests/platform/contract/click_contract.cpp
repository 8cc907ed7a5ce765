#include <string>
#include <vector>

#include "desktop_driver.h"
#include "platform/platform_error.h"

namespace blankwatch::contract {
namespace {

using Kind = ButtonRecord::Kind;

class ClickContract : public DesktopContract {
protected:
    // Waits for the window's press and release, then asserts they were all it
    // got: one primary click at the point.
    ::testing::AssertionResult clicked_once_at(DriverWindow& window, const ScreenPoint& point)
    {
        wait_until([&] { return window.buttons().size() >= 2; });
        serve_for(std::chrono::milliseconds(50));
        const std::vector<ButtonRecord> got = window.buttons();
        const ScreenRegion at = window.area();
        const ScreenPoint client{point.x - at.x, point.y - at.y};
        if (got.size() != 2 || got[0].kind != Kind::primary_down || got[1].kind != Kind::primary_up ||
            got[0].client != client || got[1].client != client) {
            auto failure = ::testing::AssertionFailure() << got.size() << " button events:";
            for (const ButtonRecord& record : got) {
                failure << " kind " << static_cast<int>(record.kind) << " at " << to_string(record.client);
            }
            return failure << "; want a press and a release at " << to_string(client);
        }
        window.forget_buttons();
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<PointerClick> click = driver().open_click();
};

TEST_P(ClickContract, PressAndReleaseLandAtTheExactPointAndThePointerStays)
{
    const ScreenRegion place{200, 150, 400, 300};
    auto window = driver().open_window(place, DesktopDriver::Owner::test);
    const std::vector<ScreenPoint> points = {
        {200, 150}, {317, 243}, {599, 449}, {201, 448}, {598, 151},
    };
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        EXPECT_TRUE(click->click_at(point));
        EXPECT_TRUE(clicked_once_at(*window, point));
        EXPECT_EQ(driver().pointer(), point);
        EXPECT_EQ(click->pointer_position(), point);
        EXPECT_FALSE(driver().primary_button_down()) << "the button was left pressed";
    }
}

TEST_P(ClickContract, TheDesktopsCornersAndCentreAreHitExactly)
{
    const ScreenRegion desktop = driver().desktop();
    auto window = driver().open_window(desktop, DesktopDriver::Owner::test);
    const int right = desktop.x + desktop.width - 1;
    const int bottom = desktop.y + desktop.height - 1;
    const std::vector<ScreenPoint> points = {{desktop.x, desktop.y},
                                             {right, desktop.y},
                                             {desktop.x, bottom},
                                             {right, bottom},
                                             {desktop.x + desktop.width / 2, desktop.y + desktop.height / 2}};
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        click->click_at(point);
        EXPECT_TRUE(clicked_once_at(*window, point));
        EXPECT_EQ(driver().pointer(), point);
    }
}

TEST_P(ClickContract, PointsOffTheDesktopAreRefusedWithoutClickingAnywhere)
{
    const ScreenRegion desktop = driver().desktop();
    auto window = driver().open_window(desktop, DesktopDriver::Owner::test);
    const ScreenPoint before{desktop.x + 5, desktop.y + 5};
    click->click_at(before);
    ASSERT_TRUE(clicked_once_at(*window, before));

    const int right = desktop.x + desktop.width;
    const int bottom = desktop.y + desktop.height;
    // A system would clamp these to the edge and click there.
    const std::vector<ScreenPoint> points = {{desktop.x - 1, 10}, {10, desktop.y - 1}, {right, 10},
                                             {10, bottom},        {70000, 5},          {65536 + 300, 200}};
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        try {
            click->click_at(point);
            ADD_FAILURE() << "no PlatformError";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("无法在 " + to_string(point)), std::string::npos) << message;
            EXPECT_NE(message.find(driver().desktop_as_named()), std::string::npos) << message;
        }
    }
    serve_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(window->buttons().empty()) << window->buttons().size() << " button events";
    EXPECT_EQ(driver().pointer(), before);
    // The first button events after the refused clicks are this one's.
    const ScreenPoint inside{desktop.x + 300, desktop.y + 200};
    click->click_at(inside);
    EXPECT_TRUE(clicked_once_at(*window, inside));
}

TEST_P(ClickContract, AMovedPointerIsReadBackAndPressesNothing)
{
    const ScreenRegion desktop = driver().desktop();
    auto window = driver().open_window(desktop, DesktopDriver::Owner::test);
    const int right = desktop.x + desktop.width - 1;
    const int bottom = desktop.y + desktop.height - 1;
    const std::vector<ScreenPoint> points = {{desktop.x, desktop.y}, {right, bottom},   {317, 243},
                                             {right, desktop.y},     {desktop.x, bottom}, {200, 451}};
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        click->move_pointer(point);
        EXPECT_EQ(click->pointer_position(), point);
        EXPECT_EQ(driver().pointer(), point);
    }
    // The moves pressed nothing: the only button events are this click's.
    const ScreenPoint inside{desktop.x + 402, desktop.y + 377};
    click->click_at(inside);
    EXPECT_TRUE(clicked_once_at(*window, inside));
    EXPECT_EQ(click->pointer_position(), inside);
}

TEST_P(ClickContract, PositionIsWhereTheUserPutThePointerNotWhereItWasLastSent)
{
    click->move_pointer({250, 200});
    ASSERT_EQ(click->pointer_position(), (ScreenPoint{250, 200}));
    for (const ScreenPoint& user : {ScreenPoint{12, 34}, ScreenPoint{600, 450}}) {
        driver().put_pointer(user);
        EXPECT_EQ(click->pointer_position(), user);
    }
}

TEST_P(ClickContract, MovesOffTheDesktopAreRefusedAndLeaveThePointerWhereItWas)
{
    const ScreenRegion desktop = driver().desktop();
    const ScreenPoint start{desktop.x + 123, desktop.y + 321};
    click->move_pointer(start);
    const std::vector<ScreenPoint> points = {{desktop.x - 1, desktop.y},
                                             {desktop.x + desktop.width, 10},
                                             {10, desktop.y + desktop.height},
                                             {65536 + 5, 5}};
    for (const ScreenPoint& point : points) {
        SCOPED_TRACE(to_string(point));
        try {
            click->move_pointer(point);
            ADD_FAILURE() << "no PlatformError";
        } catch (const PlatformError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("无法把鼠标移到 " + to_string(point)), std::string::npos) << message;
            EXPECT_NE(message.find("不在任何显示器上"), std::string::npos) << message;
            EXPECT_NE(message.find(driver().desktop_as_named()), std::string::npos) << message;
        }
        EXPECT_EQ(click->pointer_position(), start);
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktop, ClickContract, ::testing::ValuesIn(driver_kinds()), kind_name);

}  // namespace blankwatch::contract
