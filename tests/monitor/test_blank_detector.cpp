#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "monitor/blank_detector.h"
#include "platform/platform_error.h"

using namespace blankwatch;

namespace {

// Hands out prepared B,G,R,X images in turn, the way the screen would.
class FakeCapture : public ScreenCapture {
public:
    std::deque<cv::Mat> images;
    std::vector<ScreenRegion> asked;

    BgrxFrame capture(const ScreenRegion& region) override
    {
        asked.push_back(region);
        if (images.empty()) {
            throw PlatformError("屏幕无法读取");
        }
        current = images.front();
        images.pop_front();
        return bgrx_view(current);
    }

private:
    cv::Mat current;  // keeps the bytes of the last frame alive, like a real capture
};

cv::Mat bgrx_from_gray(const cv::Mat& gray)
{
    cv::Mat bgrx;
    cv::cvtColor(gray, bgrx, cv::COLOR_GRAY2BGRA);
    return bgrx;
}

cv::Mat uniform_gray(int width, int height, int value)
{
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(value));
}

// 100 x 100 white; a one-pixel column of gray 240 leaves exactly one marked
// column (100 pixels); an isolated dot of the same gray adds exactly one more.
cv::Mat boundary_page(bool with_dot)
{
    cv::Mat gray = uniform_gray(100, 100, 255);
    gray.col(20).setTo(240);
    if (with_dot) {
        gray.at<std::uint8_t>(50, 70) = 240;
    }
    return gray;
}

// A page with handwriting-like strokes: far above any sensible threshold.
cv::Mat written_page()
{
    cv::Mat gray = uniform_gray(200, 150, 250);
    for (int row = 20; row < 140; row += 12) {
        cv::line(gray, {15, row}, {185, row + 5}, cv::Scalar(30), 2);
    }
    return gray;
}

ScreenRegion region_of(const cv::Mat& image, int x = 3, int y = 4)
{
    return {x, y, image.cols, image.rows};
}

class BlankScreen : public ::testing::Test {
protected:
    // The ratio rule alone: no window limit can be passed, and the pages are light.
    bool judge(const cv::Mat& gray, double threshold)
    {
        BlankDetector detector(BlankRule{threshold, 12, 1.0});
        FakeCapture capture;
        capture.images.push_back(bgrx_from_gray(gray));
        return is_blank_screen(region_of(gray), capture, detector);
    }
};

// The screen gives B,G,R,X; the reference route takes the same pixels as R,G,B,
// reorders them to B,G,R and converts that. Every one of the 2^24 colours, with
// junk in the X bytes, must give the same gray byte.
TEST(GrayFromBgrx, EqualsTheRgbToBgrToGrayRouteForEveryColour)
{
    const int side = 4096;
    cv::Mat bgrx(side, side, CV_8UC4);
    cv::Mat rgb(side, side, CV_8UC3);
    for (int row = 0; row < side; ++row) {
        auto* out4 = bgrx.ptr<std::uint8_t>(row);
        auto* out3 = rgb.ptr<std::uint8_t>(row);
        for (int col = 0; col < side; ++col) {
            const std::uint32_t colour = static_cast<std::uint32_t>(row) * side + col;
            const std::uint8_t r = colour >> 16, g = (colour >> 8) & 0xff, b = colour & 0xff;
            out4[4 * col + 0] = b;
            out4[4 * col + 1] = g;
            out4[4 * col + 2] = r;
            out4[4 * col + 3] = static_cast<std::uint8_t>(colour * 37);
            out3[3 * col + 0] = r;
            out3[3 * col + 1] = g;
            out3[3 * col + 2] = b;
        }
    }
    cv::Mat bgr, reference;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::cvtColor(bgr, reference, cv::COLOR_BGR2GRAY);

    const cv::Mat gray = gray_from_bgrx(bgrx_view(bgrx));

    ASSERT_EQ(gray.type(), CV_8UC1);
    ASSERT_EQ(gray.size(), reference.size());
    EXPECT_EQ(cv::countNonZero(gray != reference), 0);
}

// Rows padded past the width (as a capture's can be): the padding is never read
// as pixels, and odd widths that miss any vector path still match.
TEST(GrayFromBgrx, HonoursTheStrideAndOwnsItsResult)
{
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 3), cv::Size(33, 17), cv::Size(641, 5)}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        cv::Mat padded(size.height, size.width + 13, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        cv::Mat inner = padded(cv::Rect(0, 0, size.width, size.height));
        cv::randu(inner, cv::Scalar::all(0), cv::Scalar::all(256));
        const BgrxFrame frame = bgrx_view(inner);
        ASSERT_GT(frame.stride, static_cast<std::size_t>(size.width) * 4);

        const cv::Mat gray = gray_from_bgrx(frame);

        cv::Mat reference;
        cv::cvtColor(inner.clone(), reference, cv::COLOR_BGRA2GRAY);
        EXPECT_EQ(cv::countNonZero(gray != reference), 0);
        EXPECT_NE(gray.data, frame.data);
        padded.setTo(cv::Scalar::all(0));  // the next capture overwrites the bytes
        EXPECT_EQ(cv::countNonZero(gray != reference), 0);
    }
}

TEST(GrayFromBgrx, ReadsBlueGreenRedInThatByteOrder)
{
    struct Case {
        const char* name;
        cv::Scalar bytes;  // B, G, R, X
        int gray;
    };
    const Case cases[] = {
        {"red", {0, 0, 255, 0}, 76},     {"green", {0, 255, 0, 0}, 150},
        {"blue", {255, 0, 0, 0}, 29},    {"red, X set", {0, 0, 255, 255}, 76},
        {"white", {255, 255, 255, 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat pixel(1, 1, CV_8UC4, c.bytes);
        EXPECT_EQ(gray_from_bgrx(bgrx_view(pixel)).at<std::uint8_t>(0, 0), c.gray);
    }
    const cv::Mat red(1, 1, CV_8UC4, cv::Scalar(0, 0, 255, 0));
    const cv::Mat blue(1, 1, CV_8UC4, cv::Scalar(255, 0, 0, 0));
    EXPECT_NE(gray_from_bgrx(bgrx_view(red)).at<std::uint8_t>(0, 0),
              gray_from_bgrx(bgrx_view(blue)).at<std::uint8_t>(0, 0));
}

TEST(GrayFromBgrx, RefusesAnEmptyOrMalformedFrame)
{
    std::uint8_t bytes[16] = {};
    EXPECT_THROW(gray_from_bgrx(BgrxFrame{}), std::runtime_error);
    EXPECT_THROW(gray_from_bgrx(BgrxFrame{0, 1, 16, bytes}), std::runtime_error);
    EXPECT_THROW(gray_from_bgrx(BgrxFrame{2, 2, 4, bytes}), std::runtime_error);
    EXPECT_THROW(gray_from_bgrx(BgrxFrame{2, 1, 8, nullptr}), std::runtime_error);
}

TEST(CountMarks, UniformRegionsOfAnyBrightnessHaveNoMarkedPixel)
{
    for (const int value : {0, 1, 2, 37, 128, 200, 253, 254, 255}) {
        SCOPED_TRACE(value);
        const MarkCount count = count_marks(uniform_gray(64, 48, value));
        EXPECT_EQ(count.marked, 0);
        EXPECT_EQ(count.total, 64 * 48);
        EXPECT_EQ(count.ratio, 0.0);
    }
}

TEST(CountMarks, BoundaryPagesHaveExactly100And101MarkedPixelsOf10000)
{
    const MarkCount line = count_marks(boundary_page(false));
    EXPECT_EQ(line.marked, 100);
    EXPECT_EQ(line.total, 10000);
    EXPECT_EQ(line.ratio, 0.01);
    const MarkCount line_and_dot = count_marks(boundary_page(true));
    EXPECT_EQ(line_and_dot.marked, 101);
    EXPECT_EQ(line_and_dot.ratio, 101.0 / 10000.0);
}

TEST(CountMarks, ARedMarkOnWhiteIsMarked)
{
    cv::Mat page(100, 100, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    cv::line(page, {10, 50}, {90, 55}, cv::Scalar(0, 0, 255, 0), 3);

    const MarkCount count = count_marks(gray_from_bgrx(bgrx_view(page)));

    EXPECT_GT(count.marked, 100);
    EXPECT_EQ(cv::countNonZero(marked_pixels(gray_from_bgrx(bgrx_view(page))).row(5)), 0);
}

TEST(CountMarks, GentleShadingLeavesThePageUnmarked)
{
    cv::Mat gray(120, 640, CV_8UC1);
    for (int col = 0; col < gray.cols; ++col) {
        gray.col(col).setTo(100 + col * 150 / gray.cols);
    }
    EXPECT_EQ(count_marks(gray).marked, 0);
}

TEST(IsBlankRatio, ComparesStrictlyAgainstOneMinusTheThreshold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double ratio;
        double threshold;
        bool blank;
    };
    const Case cases[] = {
        {0.0, 1.0, false},      {0.0, 1.5, false},       {0.0, 0.999999, true},
        {0.0, 0.0, true},       {0.999999, 0.0, true},   {1.0, 0.0, false},
        {1.0, -1e-9, true},     {0.5, -1.0, true},       {0.0, -0.0, true},
        {0.01, 0.99, true},     {0.0101, 0.99, false},   {0.05, 0.95, true},
        {0.0, nan, false},
        // 1 - 0.8 and 1 - 0.7 round to either side of 0.2 and 0.3.
        {0.2, 0.8, false},      {0.3, 0.7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + " threshold " + std::to_string(c.threshold));
        EXPECT_EQ(is_blank_ratio(c.ratio, c.threshold), c.blank);
    }
}

// The ratio rule as it always was; the only change is that a dark region is
// never blank, whatever the threshold.
TEST_F(BlankScreen, JudgesCapturedPagesAgainstBlankThreshold)
{
    struct Case {
        const char* page;
        cv::Mat gray;
        double threshold;
        bool blank;
    };
    const Case cases[] = {
        {"uniform white", uniform_gray(80, 60, 255), 0.9, true},
        {"uniform light gray", uniform_gray(80, 60, 170), 0.9, true},
        {"uniform dark", uniform_gray(80, 60, 20), 0.9, false},
        {"uniform dark", uniform_gray(80, 60, 20), -0.5, false},
        {"uniform white", uniform_gray(80, 60, 255), 1.0, false},
        {"uniform white", uniform_gray(80, 60, 255), 2.0, false},
        {"uniform white", uniform_gray(80, 60, 255), 0.0, true},
        {"uniform white", uniform_gray(80, 60, 255), -0.5, true},
        {"written", written_page(), 0.0, true},
        {"written", written_page(), -0.01, true},
        {"written", written_page(), 0.99, false},
        {"written", written_page(), 1.0, false},
        {"100 of 10000 marked", boundary_page(false), 0.99, true},
        {"101 of 10000 marked", boundary_page(true), 0.99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + ", threshold " + std::to_string(c.threshold));
        EXPECT_EQ(judge(c.gray, c.threshold), c.blank);
    }
}

TEST_F(BlankScreen, ARedMarkOnWhiteMakesThePageNotBlank)
{
    BlankDetector detector(BlankRule{0.99});
    cv::Mat page(100, 100, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    FakeCapture capture;
    capture.images.push_back(page.clone());
    cv::line(page, {10, 50}, {90, 55}, cv::Scalar(0, 0, 255, 0), 3);
    capture.images.push_back(page);

    EXPECT_TRUE(is_blank_screen(region_of(page), capture, detector));
    EXPECT_FALSE(is_blank_screen(region_of(page), capture, detector));
}

// Every call captures the region it is given afresh; one result never leaks into the next.
TEST_F(BlankScreen, EveryCallCapturesTheGivenRegionAnew)
{
    BlankDetector detector(BlankRule{0.99});
    FakeCapture capture;
    capture.images = {bgrx_from_gray(uniform_gray(200, 150, 255)), bgrx_from_gray(written_page()),
                      bgrx_from_gray(uniform_gray(200, 150, 190))};
    const ScreenRegion regions[] = {{0, 0, 200, 150}, {500, 20, 200, 150}, {7, 9, 200, 150}};

    EXPECT_TRUE(is_blank_screen(regions[0], capture, detector));
    EXPECT_FALSE(is_blank_screen(regions[1], capture, detector));
    EXPECT_TRUE(is_blank_screen(regions[2], capture, detector));

    ASSERT_EQ(capture.asked.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(capture.asked[i], regions[i]);
    }
}

TEST_F(BlankScreen, CaptureFailuresAndWrongSizedFramesAreFailures)
{
    BlankDetector detector(BlankRule{0.99});
    FakeCapture empty;
    try {
        is_blank_screen({0, 0, 10, 10}, empty, detector);
        ADD_FAILURE() << "a failed capture was judged";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "屏幕无法读取");
    }

    FakeCapture wrong_size;
    wrong_size.images.push_back(bgrx_from_gray(uniform_gray(10, 10, 255)));
    EXPECT_THROW(is_blank_screen({0, 0, 20, 10}, wrong_size, detector), PlatformError);
}

TEST(BlankDetectorInput, RefusesWhatItCannotJudge)
{
    EXPECT_THROW(BlankDetector(BlankRule{0.9, 0, 0.2}), std::invalid_argument);
    EXPECT_THROW(BlankDetector(BlankRule{0.9, -3, 0.2}), std::invalid_argument);
    EXPECT_THROW(measure_page(uniform_gray(10, 10, 255), 0), std::invalid_argument);
    BlankDetector detector(BlankRule{0.9});
    EXPECT_THROW(detector.is_blank(cv::Mat()), std::invalid_argument);
    EXPECT_THROW(detector.is_blank(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255))), std::invalid_argument);
    EXPECT_THROW(detector.is_blank(BgrxFrame{}), std::runtime_error);
    std::uint8_t bytes[16] = {};
    EXPECT_THROW(detector.is_blank(BgrxFrame{2, 2, 4, bytes}), std::runtime_error);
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
// dense for any window limit: the window guard alone takes it, also where the
// cluster straddles two bands of rows so that each band holds only half of it.
TEST(BlankDetectorGuards, SparseClustersAndDarkRegionsAreNeverBlank)
{
    const auto page_with_square = [](int width, int height, int top) {
        cv::Mat gray = uniform_gray(width, height, 245);
        cv::rectangle(gray, cv::Rect(width / 2, top, 5, 6), cv::Scalar(40), cv::FILLED);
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
        EXPECT_EQ(detector.is_blank(bgrx_view(bgrx)), c.blank);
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
    EXPECT_EQ(detector.is_blank(bgrx_view(bgrx)), expected);
}

// Gray input and captured frames must both agree with the whole-image measure:
// for rules around each page's own counts, and for fixed rules whose detectors
// judge every page in turn, reusing their buffers across sizes.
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
            // Both limits above the page's counts pass it, unless it is dark; any below does not.
            if (r == 0) {
                EXPECT_EQ(expected, m.mean_gray >= DARK_MEAN_GRAY);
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
