#include <string>
#include <vector>

#include "desktop_driver.h"
#include "platform/platform_error.h"

namespace blankwatch::contract {
namespace {

class CaptureContract : public DesktopContract {
protected:
    static constexpr ScreenRegion window_place{37, 53, 300, 200};

    // Screen regions inside the window, relative to its corner.
    static ScreenRegion in_window(int dx, int dy, int width, int height)
    {
        return {window_place.x + dx, window_place.y + dy, width, height};
    }

    // Captures until the region shows the picture: a desktop may draw a window
    // a little after it says the window is shown.
    ::testing::AssertionResult shows(ScreenCapture& capture, const ScreenRegion& region, const Picture& picture,
                                     const ScreenPoint& origin = {window_place.x, window_place.y})
    {
        ::testing::AssertionResult result = ::testing::AssertionFailure();
        wait_until([&] {
            result = frame_shows(capture.capture(region), region, picture, origin);
            return static_cast<bool>(result);
        });
        return result;
    }

    std::unique_ptr<DriverWindow> window = driver().open_window(window_place, DesktopDriver::Owner::test);
    std::unique_ptr<ScreenCapture> capture = driver().open_capture();
};

TEST_P(CaptureContract, PixelsEqualTheShownPictureAtSeveralSizesAndOffsets)
{
    const Picture picture = random_picture(window_place.width, window_place.height, 1);
    window->show(picture);
    // Each size differs from the one before, so buffers are remade, kept or grown in turn.
    const std::vector<ScreenRegion> regions = {
        in_window(0, 0, 300, 200),  in_window(0, 0, 1, 1),    in_window(299, 199, 1, 1),
        in_window(13, 7, 101, 57),  in_window(5, 190, 257, 1), in_window(299, 0, 1, 200),
        in_window(3, 2, 7, 3),      in_window(40, 30, 256, 128), in_window(0, 0, 300, 200),
    };
    for (const ScreenRegion& region : regions) {
        SCOPED_TRACE(to_string(region));
        EXPECT_TRUE(shows(*capture, region, picture));
    }
}

TEST_P(CaptureContract, EveryCaptureSeesTheScreenAnew)
{
    const ScreenRegion region = in_window(10, 20, 120, 90);
    const Picture first = random_picture(window_place.width, window_place.height, 2);
    window->show(first);
    ASSERT_TRUE(shows(*capture, region, first));

    const Picture second = random_picture(window_place.width, window_place.height, 3);
    window->show(second);
    EXPECT_TRUE(shows(*capture, region, second));

    // Larger, then back to the first size.
    const ScreenRegion larger = in_window(0, 0, 280, 190);
    const Picture third = random_picture(window_place.width, window_place.height, 4);
    window->show(third);
    EXPECT_TRUE(shows(*capture, larger, third));
    const Picture fourth = random_picture(window_place.width, window_place.height, 5);
    window->show(fourth);
    EXPECT_TRUE(shows(*capture, region, fourth));
}

TEST_P(CaptureContract, WholeDesktopFrameHasItsSizeAndTheWindowInPlace)
{
    const Picture picture = random_picture(window_place.width, window_place.height, 6);
    window->show(picture);
    const ScreenRegion desktop = driver().desktop();
    ::testing::AssertionResult in_place = ::testing::AssertionFailure();
    wait_until([&] {
        const BgrxFrame frame = capture->capture(desktop);
        if (frame.width != desktop.width || frame.height != desktop.height ||
            frame.stride < static_cast<std::size_t>(desktop.width) * 4) {
            in_place = ::testing::AssertionFailure() << "frame " << frame.width << "x" << frame.height << " stride "
                                                     << frame.stride << " of " << to_string(desktop);
            return false;
        }
        // The window's part of the frame, viewed as a frame of its own.
        const BgrxFrame part{window_place.width, window_place.height, frame.stride,
                             frame.data + static_cast<std::size_t>(window_place.y - desktop.y) * frame.stride +
                                 static_cast<std::size_t>(window_place.x - desktop.x) * 4};
        in_place = frame_shows(part, window_place, picture, {window_place.x, window_place.y});
        return static_cast<bool>(in_place);
    });
    EXPECT_TRUE(in_place);
}

TEST_P(CaptureContract, TheDesktopsBottomRightCornerIsReadable)
{
    const ScreenRegion desktop = driver().desktop();
    const ScreenRegion corner{desktop.x + desktop.width - 40, desktop.y + desktop.height - 30, 40, 30};
    auto there = driver().open_window(corner, DesktopDriver::Owner::test);
    const Picture picture = random_picture(40, 30, 8);
    there->show(picture);
    EXPECT_TRUE(shows(*capture, corner, picture, {corner.x, corner.y}));
}

TEST_P(CaptureContract, RegionsNotWhollyOnTheDesktopAreRefusedAndCaptureGoesOn)
{
    const Picture picture = random_picture(window_place.width, window_place.height, 7);
    window->show(picture);
    const ScreenRegion desktop = driver().desktop();
    const int right = desktop.x + desktop.width;
    const int bottom = desktop.y + desktop.height;
    const std::vector<ScreenRegion> refused = {
        {10, 10, 0, 10},
        {10, 10, 10, -3},
        {right - 10, 10, 11, 10},             // one column beyond the right edge
        {10, bottom - 10, 10, 11},            // one row below the bottom
        {desktop.x - 1, desktop.y, 10, 10},   // one column left of the desktop
        {desktop.x, desktop.y, desktop.width + 1, desktop.height},
        {right + 100, bottom + 100, 50, 50},  // a monitor that was unplugged
        {2147483600, 0, 100, 100},            // x + width beyond int
    };
    for (const ScreenRegion& region : refused) {
        SCOPED_TRACE(to_string(region));
        try {
            capture->capture(region);
            ADD_FAILURE() << "no PlatformError";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("无法截取屏幕区域 " + to_string(region)), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(shows(*capture, in_window(1, 1, 50, 40), picture));
    }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktop, CaptureContract, ::testing::ValuesIn(capture_driver_kinds()), kind_name);

}  // namespace blankwatch::contract
