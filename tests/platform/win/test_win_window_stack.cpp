#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/session.h"
#include "platform/win/windows_include.h"
#include "platform/window_stack.h"
#include "test_window.h"

namespace blankwatch {
namespace {

using testing::pump_until;
using testing::TestWindow;

// window_probe.exe (next to this test): a window of another program at a screen
// rectangle, open until this object goes.
class OtherWindow {
public:
    explicit OtherWindow(const RECT& rect)
        : child_(L"window_probe.exe", std::to_wstring(rect.left) + L" " + std::to_wstring(rect.top) + L" " +
                                          std::to_wstring(rect.right - rect.left) + L" " +
                                          std::to_wstring(rect.bottom - rect.top))
    {
        handle_ = static_cast<NativeWindow>(std::stoull(child_.read_line()));
        // Shown once the window is visible and Wine has put it in the Z order.
        pump_until([this] { return IsWindowVisible(reinterpret_cast<HWND>(handle_)) != 0; });
    }

    void close() { child_.end(); }
    NativeWindow id() const { return handle_; }

private:
    testing::ChildProcess child_;
    NativeWindow handle_ = 0;
};

constexpr RECT page_rect{100, 100, 500, 400};
constexpr ScreenRegion page_area{120, 120, 300, 200};
constexpr ScreenPoint page_centre{270, 220};

class WindowStackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }

    // As the watch asks before a zero; waited for, since Wine restacks on its own time.
    bool becomes(const WindowPlace& noted, Covering::Kind kind, const std::vector<OwnWindow>& ours = {},
                 std::string* own_name = nullptr)
    {
        return pump_until([&] {
            const Covering covering = stack_->covering(noted, page_area, ours);
            if (own_name != nullptr) {
                *own_name = covering.own_name;
            }
            return covering.kind == kind;
        });
    }

    std::unique_ptr<WindowStack> stack_ = open_window_stack();
};

TEST_F(WindowStackTest, TheFramedPageIsNotedAndClearUntilAnotherWindowLiesOverIt)
{
    OtherWindow page(page_rect);
    WindowPlace noted;
    ASSERT_TRUE(pump_until([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    {
        OtherWindow cover(RECT{300, 250, 500, 400});
        EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "another program's window over a corner";
        EXPECT_EQ(stack_->window_at(ScreenPoint{400, 300}, {}).id, cover.id());
    }
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "the cover closed";
    {
        OtherWindow beside(RECT{600, 500, 700, 600});
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "a window beside the area";
    }
}

TEST_F(WindowStackTest, OurOwnWindowIsNamedAndNeverTakenForThePage)
{
    OtherWindow page(page_rect);
    WindowPlace noted;
    ASSERT_TRUE(pump_until([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    TestWindow control(RECT{200, 150, 350, 250}, {});
    const auto control_id = reinterpret_cast<NativeWindow>(control.handle());
    const std::vector<OwnWindow> ours{{control_id, "本程序的控制窗口"}};
    std::string name;
    EXPECT_TRUE(becomes(noted, Covering::Kind::own_window, ours, &name));
    EXPECT_EQ(name, "本程序的控制窗口");
    // Not registered, still made by this process.
    EXPECT_TRUE(becomes(noted, Covering::Kind::own_window, {}, &name));
    EXPECT_EQ(name, "本程序的窗口");
    // Framing over our own window notes what lies under it.
    EXPECT_EQ(stack_->window_at(ScreenPoint{250, 200}, ours).id, page.id());
}

TEST_F(WindowStackTest, AWindowClosedAndOpenedAgainIsGone)
{
    auto page = std::make_unique<OtherWindow>(page_rect);
    WindowPlace noted;
    ASSERT_TRUE(pump_until([&] { return (noted = stack_->window_at(page_centre, {})).id == page->id(); }));
    page.reset();
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "closed";
    OtherWindow again(page_rect);
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "opened again in the same place";
    EXPECT_EQ(stack_->window_at(page_centre, {}).id, again.id());
}

TEST_F(WindowStackTest, APageMovedOrResizedSinceItWasNotedHasMovedUntilItIsBackInPlace)
{
    OtherWindow page(page_rect);
    WindowPlace noted;
    ASSERT_TRUE(pump_until([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    EXPECT_EQ(noted.area.width, page_rect.right - page_rect.left);
    EXPECT_EQ(noted.area.height, page_rect.bottom - page_rect.top);
    const auto window = reinterpret_cast<HWND>(page.id());
    RECT original{};
    ASSERT_TRUE(GetWindowRect(window, &original));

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
        {"one_pixel_left", -1, 0, 0, 0},
        {"wider", 0, 0, 10, 0},
    };
    const int width = original.right - original.left;
    const int height = original.bottom - original.top;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SetWindowPos(window, nullptr, original.left + change.dx, original.top + change.dy, width + change.dwidth,
                     height + change.dheight, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(becomes(noted, Covering::Kind::moved));
        // Put back where it was, it shows the page as noted again.
        SetWindowPos(window, nullptr, original.left, original.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    }
}

}  // namespace
}  // namespace blankwatch
