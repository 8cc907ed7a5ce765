#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_geometry.h"

namespace blankwatch {
namespace {

struct Coverage {
    const char* name;
    ScreenRegion region;
    std::vector<ScreenRegion> monitors;
    bool covered;
};

class MonitorCoverageTest : public ::testing::TestWithParam<Coverage> {};

TEST_P(MonitorCoverageTest, TellsWhetherEveryPixelIsOnAMonitor)
{
    EXPECT_EQ(covered_by_monitors(GetParam().region, GetParam().monitors), GetParam().covered);
}

// A 1920x1080 primary with a 1280x1024 monitor on its left, top-aligned: the
// bounding rectangle has a hole below the smaller one.
const std::vector<ScreenRegion> left_and_primary = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};

INSTANTIATE_TEST_SUITE_P(
    Layouts, MonitorCoverageTest,
    ::testing::Values(
        Coverage{"whole_monitor", {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, true},
        Coverage{"one_pixel_past_the_right", {1, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, false},
        Coverage{"across_the_seam", {-100, 500, 200, 100}, left_and_primary, true},
        Coverage{"on_the_left_monitor", {-1280, 0, 1280, 1024}, left_and_primary, true},
        Coverage{"into_the_hole_below_the_left", {-100, 1000, 50, 30}, left_and_primary, false},
        Coverage{"seam_down_to_the_hole", {-100, 1000, 200, 24}, left_and_primary, true},
        Coverage{"seam_one_row_into_the_hole", {-100, 1000, 200, 25}, left_and_primary, false},
        Coverage{"above_everything", {0, -1, 10, 10}, left_and_primary, false},
        Coverage{"no_monitor", {0, 0, 10, 10}, {}, false},
        Coverage{"empty_region", {0, 0, 0, 10}, {{0, 0, 1920, 1080}}, false},
        Coverage{"past_int_range", {2147483000, 0, 1000, 10}, {{2147483000, 0, 647, 10}}, false}),
    [](const ::testing::TestParamInfo<Coverage>& info) { return std::string(info.param.name); });

struct PointCase {
    ScreenPoint point;
    bool on_a_monitor;
};

TEST(OnAMonitor, PixelsOnTheEdgesAndInTheHoles)
{
    const std::vector<PointCase> cases = {
        {{0, 0}, true},         {{1919, 1079}, true},  {{1920, 0}, false},    {{0, 1080}, false},
        {{-1280, 0}, true},     {{-1, 1023}, true},    {{-1, 1024}, false},   {{-1281, 0}, false},
        {{0, -1}, false},       {{-640, 1079}, false}, {{-2147483647 - 1, 0}, false},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(on_a_monitor(c.point, left_and_primary), c.on_a_monitor) << to_string(c.point);
    }
    EXPECT_FALSE(on_a_monitor({0, 0}, {}));
    // A monitor of no size shows nothing.
    EXPECT_FALSE(on_a_monitor({0, 0}, std::vector<ScreenRegion>{{0, 0, 0, 10}}));
}

TEST(MonitorList, IsWrittenAsTheRegionsOneAfterAnother)
{
    EXPECT_EQ(to_string(std::span<const ScreenRegion>(left_and_primary)),
              "(0, 0, 1920, 1080)、(-1280, 0, 1280, 1024)");
    EXPECT_EQ(to_string(std::span<const ScreenRegion>()), "");
}

}  // namespace
}  // namespace blankwatch
