#include <string>
#include <vector>

#include "desktop_driver.h"

namespace blankwatch::contract {
namespace {

using Owner = DesktopDriver::Owner;

class WindowStackContract : public DesktopContract {
protected:
    WindowStackContract() : DesktopContract(DriverNeeds{.window_manager = true}) {}

    // What lies over the page area, as the watch asks before a zero; waited
    // for, since the desktop restacks on its own time.
    bool becomes(const WindowPlace& noted, Covering::Kind kind, const std::vector<OwnWindow>& ours = {},
                 std::string* own_name = nullptr, const ScreenRegion& area = page_area)
    {
        return wait_until([&] {
            const Covering covering = stack->covering(noted, area, ours);
            if (own_name != nullptr) {
                *own_name = covering.own_name;
            }
            return covering.kind == kind;
        });
    }

    // The page as framing notes it under the point.
    WindowPlace note(const DriverWindow& page, const ScreenPoint& at = page_centre,
                     const std::vector<OwnWindow>& ours = {})
    {
        WindowPlace noted;
        EXPECT_TRUE(wait_until([&] { return (noted = stack->window_at(at, ours)).id == page.id(); }))
            << "noted " << noted.id << ", the page is " << page.id();
        return noted;
    }

    static constexpr ScreenRegion page_place{100, 100, 400, 300};
    static constexpr ScreenRegion page_area{120, 120, 300, 200};
    static constexpr ScreenPoint page_centre{270, 220};

    std::unique_ptr<WindowStack> stack = driver().open_stack();
};

TEST_P(WindowStackContract, TheFramedPageIsNotedAndClearUntilAnotherWindowLiesOverIt)
{
    auto page = driver().open_window(page_place, Owner::other_program);
    // The application's own window is noted, not a frame around it.
    const WindowPlace noted = note(*page);
    EXPECT_EQ(noted.area, page->area());
    EXPECT_EQ(noted.area.width, page_place.width);
    EXPECT_EQ(noted.area.height, page_place.height);
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    {
        auto other = driver().open_window({300, 250, 200, 150}, Owner::other_program);
        EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "another program's window over a corner";
        EXPECT_EQ(stack->window_at(ScreenPoint{400, 300}, {}).id, other->id());
        page->raise();
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "the page raised over it again";
        other->raise();
        EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "raised over the page again";
    }
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "the other window closed";
    {
        auto beside = driver().open_window({600, 450, 100, 100}, Owner::other_program);
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "a window beside the area, not over it";
    }
}

TEST_P(WindowStackContract, OurOwnWindowIsNamedAndNeverTakenForThePage)
{
    auto page = driver().open_window(page_place, Owner::other_program);
    const WindowPlace noted = note(*page);
    auto control = driver().open_window({200, 150, 150, 100}, Owner::this_process);
    const std::vector<OwnWindow> ours{{control->id(), "本程序的控制窗口"}};
    std::string name;
    EXPECT_TRUE(becomes(noted, Covering::Kind::own_window, ours, &name));
    EXPECT_EQ(name, "本程序的控制窗口");
    // Not registered (an overlay still closing), still made by this process.
    EXPECT_TRUE(becomes(noted, Covering::Kind::own_window, {}, &name));
    EXPECT_EQ(name, "本程序的窗口");
    // Framing over our own window notes what lies under it, registered or not.
    EXPECT_EQ(stack->window_at(ScreenPoint{250, 200}, ours).id, page->id());
    EXPECT_EQ(stack->window_at(ScreenPoint{250, 200}, {}).id, page->id());
}

TEST_P(WindowStackContract, AWindowClosedAndOpenedAgainIsGone)
{
    auto page = driver().open_window(page_place, Owner::other_program);
    const WindowPlace noted = note(*page);
    page.reset();
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "closed";
    auto again = driver().open_window(page_place, Owner::other_program);
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "opened again in the same place";
    EXPECT_TRUE(wait_until([&] { return stack->window_at(page_centre, {}).id == again->id(); }));
    // Only the desktop showed at framing: any window over the area covers it.
    EXPECT_TRUE(becomes(WindowPlace{}, Covering::Kind::other_window));
}

TEST_P(WindowStackContract, APageMovedOrResizedSinceItWasNotedHasMovedUntilItIsBackInPlace)
{
    auto page = driver().open_window(page_place, Owner::other_program);
    const WindowPlace noted = note(*page);
    const ScreenRegion original = page->area();
    struct Change {
        const char* name;
        int dx;
        int dy;
        int dwidth;
        int dheight;
    };
    const Change changes[] = {
        {"down_25_still_over_the_area", 0, 25, 0, 0},
        {"right_150_partly_off_the_area", 150, 0, 0, 0},
        {"off_the_area", 400, 300, 0, 0},
        {"one_pixel_left", -1, 0, 0, 0},
        {"wider", 0, 0, 10, 0},
        {"shorter", 0, 0, 0, -20},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        page->move_to({original.x + change.dx, original.y + change.dy, original.width + change.dwidth,
                       original.height + change.dheight});
        EXPECT_TRUE(becomes(noted, Covering::Kind::moved));
        // Put back where it was, it shows the page as noted again.
        page->move_to(original);
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    }
}

TEST_P(WindowStackContract, APageStillInPlaceButNotUnderTheWatchedAreaShowsNothingOfIt)
{
    auto page = driver().open_window(page_place, Owner::other_program);
    const WindowPlace noted = note(*page);
    // The area beside the window the page was noted in: what shows there is
    // not the page, whatever else lies there.
    const ScreenRegion beside{page_place.x + page_place.width + 50, page_place.y, 100, 100};
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone, {}, nullptr, beside));
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "over the page area it is still clear";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktop, WindowStackContract, ::testing::ValuesIn(driver_kinds()), kind_name);

}  // namespace blankwatch::contract
