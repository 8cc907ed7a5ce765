#include "monitor/blank_detector.h"

#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/run_values.h"
#include "platform/platform_error.h"

namespace blankwatch {

cv::Mat gray_from_bgrx(const BgrxFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.data == nullptr) {
        throw std::runtime_error("截图为空，无法判断是否空白");
    }
    if (frame.stride < static_cast<std::size_t>(frame.width) * 4) {
        throw std::runtime_error("截图的行长度小于图像宽度，无法判断是否空白");
    }
    // A view of the capture's own bytes: cvtColor reads them in place.
    const cv::Mat bgrx(frame.height, frame.width, CV_8UC4,
                       const_cast<std::uint8_t*>(frame.data), frame.stride);
    cv::Mat gray;
    // Same weights and rounding as BGR2GRAY; the fourth byte is not read into the sum.
    cv::cvtColor(bgrx, gray, cv::COLOR_BGRA2GRAY);
    return gray;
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
    cv::Mat smoothed;
    cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
    cv::Mat marked;
    cv::adaptiveThreshold(smoothed, marked, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                          cv::THRESH_BINARY_INV, 11, 2);
    return marked;
}

MarkCount count_marks(const cv::Mat& gray)
{
    if (gray.empty() || gray.type() != CV_8UC1) {
        throw std::invalid_argument("count_marks needs a non-empty CV_8UC1 image");
    }
    MarkCount count;
    count.marked = cv::countNonZero(marked_pixels(gray));
    count.total = static_cast<std::int64_t>(gray.cols) * gray.rows;
    count.ratio = static_cast<double>(count.marked) / static_cast<double>(count.total);
    return count;
}

bool is_blank_ratio(double ratio, double blank_threshold)
{
    const double limit = 1.0 - blank_threshold;
    return ratio < limit;
}

bool is_blank_screen(const ScreenRegion& region, ScreenCapture& capture)
{
    const BgrxFrame frame = capture.capture(region);
    if (frame.width != region.width || frame.height != region.height) {
        throw PlatformError("截图尺寸 " + std::to_string(frame.width) + "x" +
                            std::to_string(frame.height) + " 与监控区域 " + to_string(region) +
                            " 不符");
    }
    return is_blank_ratio(count_marks(gray_from_bgrx(frame)).ratio, BLANK_THRESHOLD);
}

}  // namespace blankwatch
