// The decision's two guards and the banded detector against the whole-image
// measure: every verdict, for every rule, must be the same.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "detector_test_pages.h"
#include "decision/banded_rule.h"
#include "decision/gray_image.h"
#include "decision/page_measure.h"

using namespace blankwatch;
using namespace blankwatch::test_pages;

namespace {

TEST(BlankDetectorInput, RefusesWhatItCannotJudge)
{
    EXPECT_THROW(BlankDetector(BlankRule{0.9, 0, 0.2}), std::invalid_argument);
    EXPECT_THROW(BlankDetector(BlankRule{0.9, -3, 0.2}), std::invalid_argument);
    EXPECT_THROW(measure_page(uniform_gray(10, 10, 255), 0), std::invalid_argument);
    BlankDetector detector(BlankRule{0.9});
    EXPECT_THROW(detector.is_blank(cv::Mat()), std::invalid_argument);
    EXPECT_THROW(detector.is_blank(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255))), std::invalid_argument);
    EXPECT_THROW(measure_page(cv::Mat(), 12), std::invalid_argument);
}

// Numbers worked out by hand: one marked column of 100 pixels in 100 x 100.
TEST(MeasurePage, GivesTheRatioTheMostMarkedWindowAndTheMeanGray)
{
    struct Case {
        const char* name;
        cv::Mat gray;
        int window;
        std::int64_t marked;
        double window_max_share;
        double mean_gray;
    };
    const Case cases[] = {
        {"column, 12-pixel window", boundary_page(false), 12, 100, 12.0 / 144.0, 254.85},
        {"column, 1-pixel window", boundary_page(false), 1, 100, 1.0, 254.85},
        {"column, window larger than the page", boundary_page(false), 500, 100, 0.01, 254.85},
        {"column and dot", boundary_page(true), 12, 101, 12.0 / 144.0, 254.8485},
        {"uniform", uniform_gray(30, 7, 90), 12, 0, 0.0, 90.0},
        {"one row", boundary_page(false).row(3).clone(), 12, 1, 1.0 / 12.0, 254.85},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageMeasure m = measure_page(c.gray, c.window);
        EXPECT_EQ(m.marked, c.marked);
        EXPECT_EQ(m.total, static_cast<std::int64_t>(c.gray.total()));
        EXPECT_EQ(m.ratio, static_cast<double>(c.marked) / static_cast<double>(c.gray.total()));
        EXPECT_DOUBLE_EQ(m.window_max_share, c.window_max_share);
        EXPECT_DOUBLE_EQ(m.mean_gray, c.mean_gray);
    }
}

TEST(IsBlankMeasure, EachConditionOnlyEverTakesBlankAway)
{
    const PageMeasure light{10, 10000, 0.001, 0.1, 240.0};
    struct Case {
        const char* name;
        PageMeasure m;
        BlankRule rule;
        bool blank;
    };
    const Case cases[] = {
        {"all three pass", light, {0.99, 12, 0.15}, true},
        {"ratio too high", light, {0.9995, 12, 0.15}, false},
        {"window exactly at the limit", {10, 10000, 0.001, 0.15, 240.0}, {0.99, 12, 0.15}, true},
        {"window above the limit", {10, 10000, 0.001, 0.150001, 240.0}, {0.99, 12, 0.15}, false},
        {"limit of 1 lets every window pass", {10, 10000, 0.001, 1.0, 240.0}, {0.99, 12, 1.0}, true},
        {"negative limit: nothing is blank", {0, 10000, 0.0, 0.0, 240.0}, {0.99, 12, -0.01}, false},
        {"just dark enough to be paper", {0, 10000, 0.0, 0.0, DARK_MEAN_GRAY}, {0.99, 12, 0.15}, true},
        {"too dark for paper", {0, 10000, 0.0, 0.0, std::nextafter(DARK_MEAN_GRAY, 0.0)}, {0.99, 12, 0.15}, false},
        {"dark even at threshold -1", {0, 10000, 0.0, 0.0, 30.0}, {-1.0, 12, 2.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_blank_measure(c.m, c.rule), c.blank);
    }
}

// Light paper with a cluster of ink too small for the ratio rule but far too
// dense for any window limit, and too large for a tiny mark: the window guard
// alone takes it, also where the cluster straddles two bands of rows so that
// each band holds only half of it. A dot as small as a decimal point is
// taken by the tiny-mark test whatever the limits.
TEST(BlankDetectorGuards, SparseClustersAndDarkRegionsAreNeverBlank)
{
    const auto page_with_square = [](int width, int height, int top) {
        cv::Mat gray = uniform_gray(width, height, 245);
        cv::rectangle(gray, cv::Rect(width / 2, top, 12, 11), cv::Scalar(40), cv::FILLED);
        return gray;
    };
    const auto page_with_dot = [](int width, int height, int top, int level) {
        cv::Mat gray = uniform_gray(width, height, 245);
        cv::circle(gray, cv::Point(width / 3, top), 2, cv::Scalar(level), cv::FILLED, cv::LINE_AA);
        return gray;
    };
    cv::Mat dark_window = uniform_gray(400, 300, 30);
    cv::putText(dark_window, "File  Edit  View", {20, 40}, cv::FONT_HERSHEY_SIMPLEX, 0.5, cv::Scalar(220));
    cv::Mat half_dark = uniform_gray(400, 300, 255);
    half_dark.rowRange(0, 150).setTo(64);  // mean 159.5
    // Black above, white below: 678 white rows of 1080 give a mean of 160.08,
    // 677 of 159.85. Known only once the white rows are in.
    const auto black_then_white = [](int white_rows) {
        cv::Mat gray = uniform_gray(1920, 1080, 255);
        gray.rowRange(0, 1080 - white_rows).setTo(0);
        return gray;
    };
    struct Case {
        const char* name;
        cv::Mat gray;
        BlankRule rule;
        bool blank;
    };
    const Case cases[] = {
        {"square, guard off", page_with_square(1920, 1080, 500), {0.999, 12, 1.0}, true},
        {"square, guard on", page_with_square(1920, 1080, 500), {0.999, 12, 0.18}, false},
        {"square on a band seam, guard off", page_with_square(1920, 1080, 125), {0.999, 12, 1.0}, true},
        {"square on a band seam, guard on", page_with_square(1920, 1080, 125), {0.999, 12, 0.18}, false},
        {"dot of 5 px, guard off", page_with_dot(1920, 1080, 500, 30), {0.999, 12, 1.0}, false},
        {"dot of 5 px on a band seam, guard off", page_with_dot(1920, 1080, 128, 30), {0.999, 12, 1.0}, false},
        {"faint dot of 5 px, lighter than dust", page_with_dot(1920, 1080, 500, 215), {0.999, 12, 1.0}, true},
        {"black", uniform_gray(1920, 1080, 0), {0.5, 12, 1.0}, false},
        {"mid gray", uniform_gray(640, 400, 128), {0.5, 12, 1.0}, false},
        {"gray 159", uniform_gray(640, 400, 159), {0.5, 12, 1.0}, false},
        {"gray 160", uniform_gray(640, 400, 160), {0.5, 12, 1.0}, true},
        {"dark window with menu text, guard off", dark_window, {-1.0, 12, 1.0}, false},
        {"half dark", half_dark, {-1.0, 12, 1.0}, false},
        {"black above white, just light enough", black_then_white(678), {-1.0, 12, 1.0}, true},
        {"black above white, just too dark", black_then_white(677), {-1.0, 12, 1.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlankDetector detector(c.rule);
        EXPECT_EQ(detector.is_blank(c.gray), c.blank);
        const cv::Mat bgrx = bgrx_from_gray(c.gray);
        EXPECT_EQ(detector.is_blank(gray_from_bgrx(bgrx_view(bgrx))), c.blank);
        EXPECT_EQ(is_blank_measure(measure_page(c.gray, c.rule.mark_window), c.rule), c.blank);
    }
}

// Rules whose limits sit half a pixel either side of the page's own counts:
// a banded count or window one pixel off the whole-image one flips a verdict.
std::vector<BlankRule> rules_around(const PageMeasure& m, cv::Size size, int window)
{
    const cv::Size cut(std::min(window, size.width), std::min(window, size.height));
    const double area = static_cast<double>(cut.area());
    const double total = static_cast<double>(m.total);
    const double largest = std::round(m.window_max_share * area);
    std::vector<BlankRule> rules;
    for (double marked : {m.marked + 0.5, m.marked - 0.5}) {
        for (double in_window : {largest + 0.5, largest - 0.5}) {
            rules.push_back({1.0 - marked / total, window, in_window / area});
        }
    }
    return rules;
}

struct TestPage {
    std::string name;
    cv::Mat gray;
};

void expect_verdict(BlankDetector& detector, const TestPage& page, bool expected)
{
    EXPECT_EQ(detector.is_blank(page.gray), expected);
    const cv::Mat bgrx = bgrx_from_gray(page.gray);
    EXPECT_EQ(detector.is_blank(gray_from_bgrx(bgrx_view(bgrx))), expected);
}

// Gray input and captured frames (turned gray as the desktop seam turns them)
// must both agree with the whole-image measure: for rules around each page's
// own counts, and for fixed rules whose detectors judge every page in turn,
// across sizes.
void expect_banded_equals_whole(const std::vector<TestPage>& pages, int window)
{
    BlankDetector everything_blank(BlankRule{-1.0, window, 1.0});  // every band, every time
    BlankDetector shipped(BlankRule{0.97, window, 0.18});
    int blank_verdicts = 0;
    for (const TestPage& page : pages) {
        SCOPED_TRACE(page.name + ", window " + std::to_string(window));
        const PageMeasure m = measure_page(page.gray, window);
        const std::vector<BlankRule> rules = rules_around(m, page.gray.size(), window);
        for (std::size_t r = 0; r < rules.size(); ++r) {
            SCOPED_TRACE("rule " + std::to_string(r));
            const bool expected = is_blank_measure(m, rules[r]);
            // Both limits above the page's counts pass it, unless it is dark or
            // holds a tiny mark; any below does not.
            if (r == 0) {
                EXPECT_EQ(expected, m.mean_gray >= DARK_MEAN_GRAY && m.tiny_mass < TINY_MARK_MASS);
            } else if (m.marked > 0 && m.window_max_share > 0) {
                EXPECT_FALSE(expected);
            }
            blank_verdicts += expected ? 1 : 0;
            BlankDetector detector(rules[r]);
            expect_verdict(detector, page, expected);
        }
        expect_verdict(everything_blank, page, is_blank_measure(m, everything_blank.rule()));
        expect_verdict(shipped, page, is_blank_measure(m, shipped.rule()));
    }
    EXPECT_GT(blank_verdicts, 0);
}

cv::Mat noisy_paper(int width, int height, double sigma, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(height, width, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 238.0, sigma);
    cv::Mat gray;
    noise.convertTo(gray, CV_8U);
    return gray;
}

// Typed text and ticks with their strokes on the rows where two bands meet.
std::vector<TestPage> seam_pages()
{
    std::vector<TestPage> pages;
    for (const int seam : {128, 256, 896}) {
        for (const int shift : {-8, -7, -6, -1, 0, 1, 6, 7, 8}) {
            cv::Mat gray = noisy_paper(1920, 1080, 1.0, 17 + seam + shift);
            const int row = seam + shift;
            cv::putText(gray, "1", {300, row + 6}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(30), 1, cv::LINE_AA);
            cv::line(gray, {900, row - 6}, {905, row}, cv::Scalar(60), 2, cv::LINE_AA);
            cv::line(gray, {905, row}, {918, row - 10}, cv::Scalar(60), 2, cv::LINE_AA);
            gray.at<std::uint8_t>(row, 1500) = 200;  // one dot exactly on the row
            pages.push_back({"seam " + std::to_string(seam) + " row " + std::to_string(row), gray});
        }
        // A dark rule just outside the rows a band reaches: noisy paper near it is
        // marked or not by a fraction of a gray level.
        for (const int offset : {-8, -7, -6, 5, 6, 7}) {
            cv::Mat gray = noisy_paper(1920, 1080, 3.0, 1000 + seam + offset);
            gray.row(seam + offset).setTo(20);
            pages.push_back({"dark rule " + std::to_string(offset) + " from " + std::to_string(seam), gray});
        }
        cv::Mat line_page = uniform_gray(1920, 1080, 250);
        line_page.row(seam - 1).colRange(100, 1800).setTo(200);
        pages.push_back({"rule on the last row before " + std::to_string(seam), line_page});
        cv::Mat next_line = uniform_gray(1920, 1080, 250);
        next_line.row(seam).colRange(100, 1800).setTo(200);
        pages.push_back({"rule on the first row of " + std::to_string(seam), next_line});
    }
    return pages;
}

// Heights around the band height and the rows a band reaches beyond itself.
std::vector<TestPage> odd_height_pages()
{
    std::vector<TestPage> pages;
    int seed = 1;
    for (const int height : {1, 2, 7, 8, 12, 13, 127, 128, 129, 134, 135, 136, 142, 143, 255, 257, 300, 1081}) {
        for (const int width : {1, 13, 700}) {
            cv::Mat gray = noisy_paper(width, height, 3.0, static_cast<std::uint64_t>(seed++));
            if (width > 20 && height > 4) {
                cv::putText(gray, "7", {width / 3, height - 2}, cv::FONT_HERSHEY_PLAIN, 0.9, cv::Scalar(50));
            }
            pages.push_back({std::to_string(width) + "x" + std::to_string(height), gray});
        }
    }
    return pages;
}

TEST(BandedDecision, EqualsTheWholeImageVerdictForMarksOnBandSeams)
{
    expect_banded_equals_whole(seam_pages(), 12);
}

TEST(BandedDecision, EqualsTheWholeImageVerdictForEveryRegionHeight)
{
    const std::vector<TestPage> pages = odd_height_pages();
    for (const int window : {1, 12, 16, 150}) {
        expect_banded_equals_whole(pages, window);
    }
}

}  // namespace
