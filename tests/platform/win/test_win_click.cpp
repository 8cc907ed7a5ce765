// Where clicks land on the desktop is in the shared click suite; here the
// arithmetic of SendInput's normalised coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/win/send_input_click.h"

namespace blankwatch {
namespace {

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

}  // namespace
}  // namespace blankwatch
