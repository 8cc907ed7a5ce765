#include "monitor/blank_detector.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "monitor/decision_parts.h"
#include "platform/platform_error.h"

namespace blankwatch {

namespace decision {

void check_gray(const cv::Mat& gray, const char* who)
{
    if (gray.empty() || gray.type() != CV_8UC1 || gray.dims != 2) {
        throw std::invalid_argument(std::string(who) + " needs a non-empty CV_8UC1 image");
    }
}

void check_window(int mark_window)
{
    if (mark_window < 1) {
        throw std::invalid_argument("MARK_WINDOW 必须是不小于 1 的整数，而不是 " +
                                    std::to_string(mark_window));
    }
}

cv::Mat frame_pixels(const BgrxFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.data == nullptr) {
        throw std::runtime_error("截图为空，无法判断是否空白");
    }
    if (frame.stride < static_cast<std::size_t>(frame.width) * 4) {
        throw std::runtime_error("截图的行长度小于图像宽度，无法判断是否空白");
    }
    return cv::Mat(frame.height, frame.width, CV_8UC4, const_cast<std::uint8_t*>(frame.data),
                   frame.stride);
}

void mark(const cv::Mat& gray, cv::Mat& smoothed, cv::Mat& marked)
{
    cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
    cv::adaptiveThreshold(smoothed, marked, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                          cv::THRESH_BINARY_INV, 11, 2);
}

}  // namespace decision

namespace {

// The most marked pixels any window of the given size holds, from an integral
// image: a route of its own, independent of the detector's box sums.
std::int64_t largest_window_count(const cv::Mat& marked, cv::Size window)
{
    const cv::Mat ones = marked / 255;
    cv::Mat sums;
    cv::integral(ones, sums, CV_32S);
    std::int64_t largest = 0;
    for (int y = 0; y + window.height <= marked.rows; ++y) {
        const auto* top = sums.ptr<std::int32_t>(y);
        const auto* bottom = sums.ptr<std::int32_t>(y + window.height);
        for (int x = 0; x + window.width <= marked.cols; ++x) {
            const std::int64_t count = static_cast<std::int64_t>(bottom[x + window.width]) -
                                       top[x + window.width] - bottom[x] + top[x];
            largest = std::max(largest, count);
        }
    }
    return largest;
}

}  // namespace

cv::Mat gray_from_bgrx(const BgrxFrame& frame)
{
    cv::Mat gray;
    gray_from_bgrx(frame, gray);
    return gray;
}

void gray_from_bgrx(const BgrxFrame& frame, cv::Mat& gray)
{
    const cv::Mat bgrx = decision::frame_pixels(frame);
    // Same weights and rounding as BGR2GRAY; the fourth byte is not read into the sum.
    cv::cvtColor(bgrx, gray, cv::COLOR_BGRA2GRAY);
}

BgrxFrame bgrx_view(const cv::Mat& bgrx)
{
    if (bgrx.type() != CV_8UC4 || bgrx.dims != 2) {
        throw std::invalid_argument("bgrx_view needs a two-dimensional CV_8UC4 image");
    }
    return BgrxFrame{bgrx.cols, bgrx.rows, bgrx.step[0], bgrx.data};
}

cv::Mat marked_pixels(const cv::Mat& gray)
{
    decision::check_gray(gray, "marked_pixels");
    // The image alone: a view into a larger image is judged by its own pixels only.
    const cv::Mat image = decision::rows_alone(gray, 0, gray.rows);
    cv::Mat smoothed(image.size(), CV_8UC1);
    cv::Mat marked(image.size(), CV_8UC1);
    decision::mark(image, smoothed, marked);
    return marked;
}

MarkCount count_marks(const cv::Mat& gray)
{
    decision::check_gray(gray, "count_marks");
    MarkCount count;
    count.marked = cv::countNonZero(marked_pixels(gray));
    count.total = static_cast<std::int64_t>(gray.cols) * gray.rows;
    count.ratio = decision::share_of(count.marked, count.total);
    return count;
}

bool is_blank_ratio(double ratio, double blank_threshold)
{
    const double limit = 1.0 - blank_threshold;
    return ratio < limit;
}

PageMeasure measure_page(const cv::Mat& gray, int mark_window)
{
    decision::check_gray(gray, "measure_page");
    decision::check_window(mark_window);
    return measure_marks(marked_pixels(gray), gray, mark_window);
}

PageMeasure measure_marks(const cv::Mat& marked, const cv::Mat& gray, int mark_window)
{
    decision::check_gray(marked, "measure_marks");
    decision::check_gray(gray, "measure_marks");
    decision::check_window(mark_window);
    if (marked.size() != gray.size()) {
        throw std::invalid_argument("measure_marks needs a map of the gray image's size");
    }
    const cv::Size window = decision::window_size(mark_window, gray.cols, gray.rows);
    PageMeasure m;
    m.marked = cv::countNonZero(marked);
    m.total = static_cast<std::int64_t>(gray.cols) * gray.rows;
    m.ratio = decision::share_of(m.marked, m.total);
    m.window_max_share = decision::share_of(largest_window_count(marked, window),
                                            static_cast<std::int64_t>(window.area()));
    // Sums of bytes stay whole numbers far below 2^53, so the double is exact.
    m.mean_gray = decision::share_of(static_cast<std::int64_t>(cv::sum(gray)[0]), m.total);
    return m;
}

bool is_blank_measure(const PageMeasure& m, const BlankRule& rule)
{
    return is_blank_ratio(m.ratio, rule.blank_threshold) &&
           !decision::window_too_marked(m.window_max_share, rule.mark_window_limit) &&
           !decision::is_dark(m.mean_gray);
}

bool is_blank_screen(const ScreenRegion& region, ScreenCapture& capture, BlankDetector& detector)
{
    const BgrxFrame frame = capture.capture(region);
    if (frame.width != region.width || frame.height != region.height) {
        throw PlatformError("截图尺寸 " + std::to_string(frame.width) + "x" +
                            std::to_string(frame.height) + " 与监控区域 " + to_string(region) +
                            " 不符");
    }
    return detector.is_blank(frame);
}

}  // namespace blankwatch
