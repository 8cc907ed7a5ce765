#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/virtual_desktop.h"
#include "test_window.h"

namespace blankwatch {
namespace {

using testing::Patch;
using testing::TestWindow;

struct Bgr {
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
    bool operator==(const Bgr&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bgr& c)
{
    return out << "B" << int{c.b} << " G" << int{c.g} << " R" << int{c.r};
}

Bgr pixel(const BgrxFrame& frame, int x, int y)
{
    const std::uint8_t* p = frame.data + static_cast<std::size_t>(y) * frame.stride + static_cast<std::size_t>(x) * 4;
    return {p[0], p[1], p[2]};
}

Bgr bgr_of(COLORREF colour) { return {GetBValue(colour), GetGValue(colour), GetRValue(colour)}; }

// "" when every pixel of the frame rectangle has the colour; otherwise how
// many don't and the first of them.
std::string mismatches(const BgrxFrame& frame, const RECT& rect, Bgr expected)
{
    int count = 0;
    std::ostringstream first;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (pixel(frame, x, y) != expected) {
                if (count++ == 0) {
                    first << " first at (" << x << ", " << y << "): " << pixel(frame, x, y) << ", want " << expected;
                }
            }
        }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ;" + first.str();
}

// Four colours whose channels all differ, so a swapped channel order, a
// bottom-up frame or a mirrored row each shows.
const COLORREF top_left = RGB(200, 30, 10);
const COLORREF top_right = RGB(20, 180, 60);
const COLORREF bottom_left = RGB(40, 70, 230);
const COLORREF bottom_right = RGB(250, 240, 5);

std::vector<Patch> quadrants(int width, int height)
{
    const int w = width / 2;
    const int h = height / 2;
    return {{{0, 0, w, h}, top_left},
            {{w, 0, width, h}, top_right},
            {{0, h, w, height}, bottom_left},
            {{w, h, width, height}, bottom_right}};
}

class GdiCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }

    // Captures until the region shows what `ok` expects: the window appears
    // on the X server a little after Win32 says it is shown.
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
};

TEST_F(GdiCaptureTest, WindowOfFourColoursComesBackTopDownInBgrOrder)
{
    const RECT at{100, 120, 300, 280};
    TestWindow window(at, quadrants(200, 160));
    const ScreenRegion region{100, 120, 200, 160};
    const BgrxFrame frame = capture_when(region, [](const BgrxFrame& f) {
        return pixel(f, 0, 0) == bgr_of(top_left) && pixel(f, 199, 159) == bgr_of(bottom_right);
    });

    ASSERT_EQ(frame.width, 200);
    ASSERT_EQ(frame.height, 160);
    ASSERT_GE(frame.stride, std::size_t{200 * 4});
    EXPECT_EQ(mismatches(frame, {0, 0, 100, 80}, bgr_of(top_left)), "");
    EXPECT_EQ(mismatches(frame, {100, 0, 200, 80}, bgr_of(top_right)), "");
    EXPECT_EQ(mismatches(frame, {0, 80, 100, 160}, bgr_of(bottom_left)), "");
    EXPECT_EQ(mismatches(frame, {100, 80, 200, 160}, bgr_of(bottom_right)), "");
}

TEST_F(GdiCaptureTest, RegionInsideTheWindowIsReadFromItsOwnScreenPosition)
{
    TestWindow window({100, 120, 300, 280}, quadrants(200, 160));
    // 30 columns left of the vertical seam, 20 rows above the horizontal one.
    const ScreenRegion region{170, 180, 61, 47};
    const BgrxFrame frame = capture_when(region, [](const BgrxFrame& f) {
        return pixel(f, 0, 0) == bgr_of(top_left) && pixel(f, 60, 46) == bgr_of(bottom_right);
    });

    ASSERT_EQ(frame.width, 61);
    ASSERT_EQ(frame.height, 47);
    EXPECT_EQ(mismatches(frame, {0, 0, 30, 20}, bgr_of(top_left)), "");
    EXPECT_EQ(mismatches(frame, {30, 0, 61, 20}, bgr_of(top_right)), "");
    EXPECT_EQ(mismatches(frame, {0, 20, 30, 47}, bgr_of(bottom_left)), "");
    EXPECT_EQ(mismatches(frame, {30, 20, 61, 47}, bgr_of(bottom_right)), "");
}

TEST_F(GdiCaptureTest, BottomRightCornerOfTheDesktopIsReadable)
{
    const ScreenRegion desktop = virtual_desktop();
    const int right = desktop.x + desktop.width;
    const int bottom = desktop.y + desktop.height;
    const COLORREF colour = RGB(90, 10, 160);
    TestWindow window({right - 40, bottom - 30, right, bottom}, {{{0, 0, 40, 30}, colour}});
    const ScreenRegion region{right - 40, bottom - 30, 40, 30};
    const BgrxFrame frame = capture_when(region, [&](const BgrxFrame& f) {
        return pixel(f, 39, 29) == bgr_of(colour) && pixel(f, 0, 0) == bgr_of(colour);
    });
    EXPECT_EQ(mismatches(frame, {0, 0, 40, 30}, bgr_of(colour)), "");
}

TEST_F(GdiCaptureTest, EveryCaptureSeesTheScreenAnewAtItsOwnSize)
{
    const COLORREF first = RGB(10, 200, 200);
    const COLORREF second = RGB(220, 0, 120);
    TestWindow window({400, 300, 520, 400}, {{{0, 0, 120, 100}, first}});
    capture_when({400, 300, 120, 100}, [&](const BgrxFrame& f) { return pixel(f, 60, 50) == bgr_of(first); });

    TestWindow cover({400, 300, 520, 400}, {{{0, 0, 120, 100}, second}});
    const BgrxFrame frame = capture_when({410, 310, 33, 17}, [&](const BgrxFrame& f) {
        return pixel(f, 0, 0) == bgr_of(second) && pixel(f, 32, 16) == bgr_of(second);
    });
    EXPECT_EQ(frame.width, 33);
    EXPECT_EQ(frame.height, 17);
    EXPECT_EQ(mismatches(frame, {0, 0, 33, 17}, bgr_of(second)), "");
}

TEST_F(GdiCaptureTest, RegionsNotWhollyOnAMonitorAreRefused)
{
    const ScreenRegion desktop = virtual_desktop();
    const int right = desktop.x + desktop.width;
    const int bottom = desktop.y + desktop.height;
    const std::vector<ScreenRegion> refused = {
        {10, 10, 0, 10},
        {10, 10, 10, -1},
        {right - 10, 10, 11, 10},              // one column beyond the right edge
        {10, bottom - 10, 10, 11},             // one row below the bottom
        {desktop.x - 1, desktop.y, 10, 10},    // one column left of the desktop
        {right + 100, bottom + 100, 50, 50},   // a monitor that was unplugged
        {2147483600, 0, 100, 100},             // x + width beyond int
    };
    for (const ScreenRegion& region : refused) {
        try {
            capture.capture(region);
            ADD_FAILURE() << "captured " << to_string(region);
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("无法截取屏幕区域 " + to_string(region)), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(GdiCaptureTest, NoGdiObjectIsLeftBehindOnAnyPath)
{
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (before == 0) {
        GTEST_SKIP() << "this system doesn't count GDI objects per process";
    }
    for (int i = 0; i < 200; ++i) {
        capture.capture({0, 0, 64 + i, 48});
        EXPECT_THROW(capture.capture({-5000, 0, 10, 10}), PlatformError);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

TEST_F(GdiCaptureTest, InputDesktopOfAnOrdinarySessionIsOurs)
{
    EXPECT_NO_THROW(check_input_desktop_is_ours());
}

}  // namespace
}  // namespace blankwatch
