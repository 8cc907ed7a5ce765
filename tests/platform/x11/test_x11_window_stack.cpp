// What every desktop does with its windows is in the shared window stack
// suite; here what only X11 has: popups that bypass the window manager.
#include "x11_desktop_driver.h"

#include <chrono>
#include <functional>
#include <thread>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_stack.h"

namespace blankwatch {
namespace {

using Owner = contract::DesktopDriver::Owner;

bool wait_for(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(X11WindowStack, APopupThatBypassesTheManagerCoversThePageUntilItCloses)
{
    testing::X11DesktopDriver driver(contract::DriverNeeds{.window_manager = true}, true);
    const auto stack = driver.open_stack();
    const auto page = driver.open_window({100, 100, 400, 300}, Owner::other_program);
    const ScreenRegion page_area{120, 120, 300, 200};
    WindowPlace noted;
    ASSERT_TRUE(wait_for([&] { return (noted = stack->window_at({270, 220}, {})).id == page->id(); }));
    const auto becomes = [&](Covering::Kind kind) {
        return wait_for([&] { return stack->covering(noted, page_area, {}).kind == kind; });
    };
    EXPECT_TRUE(becomes(Covering::Kind::clear));
    {
        const auto popup = driver.open_popup({130, 130, 50, 40});
        EXPECT_TRUE(becomes(Covering::Kind::other_window));
        EXPECT_EQ(stack->window_at({150, 150}, {}).id, popup->id()) << "a popup is a window of its own";
    }
    EXPECT_TRUE(becomes(Covering::Kind::clear)) << "the popup closed";
}

}  // namespace
}  // namespace blankwatch
