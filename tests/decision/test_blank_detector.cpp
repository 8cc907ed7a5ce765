#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "detector_test_pages.h"
#include "decision/blank_sample.h"
#include "decision/gray_image.h"
#include "decision/page_measure.h"
#include "decision/watch_decision.h"
#include "platform/platform_error.h"
#include "watch/desktop_io.h"
#include "watch/monitor_loop.h"
#include "watch/screen_check.h"

using namespace blankwatch;
using namespace blankwatch::test_pages;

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

// The rest of the platform's desktop, which a check never touches.
class IdleClick : public PointerClick {
public:
    bool click_at(const ScreenPoint&) override { return true; }
    ScreenPoint pointer_position() override { return {}; }
    void move_pointer(const ScreenPoint&) override {}
};

class IdleWindows : public WindowStack {
public:
    WindowPlace window_at(const ScreenPoint&, std::span<const OwnWindow>) override { return {}; }
    Covering covering(const WindowPlace&, const ScreenRegion&, std::span<const OwnWindow>) override { return {}; }
};

class SilentTone : public TonePlayer {
public:
    void play(int, int) override {}
};

class NoEvents : public MonitorEvents {
public:
    void counted(int, const GrayFrame&) override {}
    void notice(const std::string&) override {}
};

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

// The watch's own check: the real desktop seam over a fake capture, its gray
// conversion and the real decision.
class BlankScreen : public ::testing::Test {
protected:
    // `capture` stays the test's to fill; the seam owns it.
    void open(BlankRule rule)
    {
        auto owned = std::make_unique<FakeCapture>();
        capture = owned.get();
        DesktopParts parts;
        parts.capture = std::move(owned);
        parts.click = std::make_unique<IdleClick>();
        parts.tone = std::make_unique<SilentTone>();
        parts.windows = std::make_unique<IdleWindows>();
        io = desktop_io_from(std::move(parts), state, events);
        decision = std::make_unique<WatchDecision>(state, rule);
    }

    bool check(const ScreenRegion& region)
    {
        return is_blank_screen(region, *io, state.desktop_turn(), *decision, frame);
    }

    // The ratio rule alone: no window limit can be passed, and the pages are light.
    bool judge(const cv::Mat& gray, double threshold)
    {
        open(BlankRule{threshold, 12, 1.0});
        capture->images.push_back(bgrx_from_gray(gray));
        return check(region_of(gray));
    }

    MonitorState state;
    NoEvents events;
    FakeCapture* capture = nullptr;
    std::unique_ptr<DesktopIo> io;
    std::unique_ptr<WatchDecision> decision;
    GrayFrame frame;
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

TEST(MarkedPixels, UniformRegionsOfAnyBrightnessHaveNoMarkedPixel)
{
    for (const int value : {0, 1, 2, 37, 128, 200, 253, 254, 255}) {
        SCOPED_TRACE(value);
        const PageMeasure count = measure_page(uniform_gray(64, 48, value), 12);
        EXPECT_EQ(count.marked, 0);
        EXPECT_EQ(count.total, 64 * 48);
        EXPECT_EQ(count.ratio, 0.0);
    }
}

TEST(MarkedPixels, BoundaryPagesHaveExactly100And101MarkedPixelsOf10000)
{
    const PageMeasure line = measure_page(boundary_page(false), 12);
    EXPECT_EQ(line.marked, 100);
    EXPECT_EQ(line.total, 10000);
    EXPECT_EQ(line.ratio, 0.01);
    const PageMeasure line_and_dot = measure_page(boundary_page(true), 12);
    EXPECT_EQ(line_and_dot.marked, 101);
    EXPECT_EQ(line_and_dot.ratio, 101.0 / 10000.0);
}

TEST(MarkedPixels, ARedMarkOnWhiteIsMarked)
{
    cv::Mat page(100, 100, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    cv::line(page, {10, 50}, {90, 55}, cv::Scalar(0, 0, 255, 0), 3);

    const PageMeasure count = measure_page(gray_from_bgrx(bgrx_view(page)), 12);

    EXPECT_GT(count.marked, 100);
    EXPECT_EQ(cv::countNonZero(marked_pixels(gray_from_bgrx(bgrx_view(page))).row(5)), 0);
}

TEST(MarkedPixels, GentleShadingLeavesThePageUnmarked)
{
    cv::Mat gray(120, 640, CV_8UC1);
    for (int col = 0; col < gray.cols; ++col) {
        gray.col(col).setTo(100 + col * 150 / gray.cols);
    }
    EXPECT_EQ(measure_page(gray, 12).marked, 0);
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
    open(BlankRule{0.99});
    cv::Mat page(100, 100, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    capture->images.push_back(page.clone());
    cv::line(page, {10, 50}, {90, 55}, cv::Scalar(0, 0, 255, 0), 3);
    capture->images.push_back(page);

    EXPECT_TRUE(check(region_of(page)));
    EXPECT_FALSE(check(region_of(page)));
}

// Every call captures the region it is given afresh; one result never leaks into the next.
TEST_F(BlankScreen, EveryCallCapturesTheGivenRegionAnew)
{
    open(BlankRule{0.99});
    capture->images = {bgrx_from_gray(uniform_gray(200, 150, 255)), bgrx_from_gray(written_page()),
                       bgrx_from_gray(uniform_gray(200, 150, 190))};
    const ScreenRegion regions[] = {{0, 0, 200, 150}, {500, 20, 200, 150}, {7, 9, 200, 150}};

    EXPECT_TRUE(check(regions[0]));
    EXPECT_FALSE(check(regions[1]));
    EXPECT_EQ(cv::countNonZero(gray_view(frame) != written_page()), 0) << "the frame judged is the capture";
    EXPECT_TRUE(check(regions[2]));

    ASSERT_EQ(capture->asked.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(capture->asked[i], regions[i]);
    }
}

TEST_F(BlankScreen, CaptureFailuresAndWrongSizedFramesAreFailures)
{
    open(BlankRule{0.99});
    try {
        check({0, 0, 10, 10});
        ADD_FAILURE() << "a failed capture was judged";
    } catch (const PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "屏幕无法读取");
    }

    capture->images.push_back(bgrx_from_gray(uniform_gray(10, 10, 255)));
    EXPECT_THROW(check({0, 0, 20, 10}), PlatformError);
}

// The sample is read from the shared state at every check: set, the printed
// matter it shows is taken off the page; cleared, the rule alone judges.
TEST_F(BlankScreen, TheBlankSampleOfTheStateCountsFromTheNextCheck)
{
    open(BlankRule{0.99, 12, 0.18});
    const cv::Mat printed = written_page();
    for (int i = 0; i < 3; ++i) {
        capture->images.push_back(bgrx_from_gray(printed));
    }

    EXPECT_FALSE(check(region_of(printed)));
    state.BLANK_SAMPLE.set(std::make_shared<const BlankSample>(printed));
    EXPECT_TRUE(check(region_of(printed)));
    state.BLANK_SAMPLE.set(nullptr);
    EXPECT_FALSE(check(region_of(printed)));
}

// While an overlay holds the desktop there is no turn to capture with.
TEST_F(BlankScreen, RefusesATurnThatDoesNotHoldTheDesktop)
{
    open(BlankRule{0.99});
    capture->images.push_back(bgrx_from_gray(uniform_gray(10, 10, 255)));
    state.enter_overlay();
    EXPECT_THROW(is_blank_screen({0, 0, 10, 10}, *io, state.desktop_turn(), *decision, frame), std::invalid_argument);
    state.leave_overlay();
    EXPECT_TRUE(capture->asked.empty());
}

}  // namespace
