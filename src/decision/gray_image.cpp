#include "decision/gray_image.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace blankwatch {

namespace {

cv::Mat frame_pixels(const BgrxFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.data == nullptr) {
        throw std::runtime_error("截图为空，无法判断是否空白");
    }
    if (frame.stride < static_cast<std::size_t>(frame.width) * 4) {
        throw std::runtime_error("截图的行长度小于图像宽度，无法判断是否空白");
    }
    return cv::Mat(frame.height, frame.width, CV_8UC4, const_cast<std::uint8_t*>(frame.data), frame.stride);
}

}  // namespace

cv::Mat gray_from_bgrx(const BgrxFrame& frame)
{
    cv::Mat gray;
    // Same weights and rounding as BGR2GRAY; the fourth byte is not read into the sum.
    cv::cvtColor(frame_pixels(frame), gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

cv::Mat gray_view(const GrayFrame& frame)
{
    return cv::Mat(frame.height, frame.width, CV_8UC1, const_cast<std::uint8_t*>(frame.pixels.data()));
}

BgrxFrame bgrx_view(const cv::Mat& bgrx)
{
    if (bgrx.type() != CV_8UC4 || bgrx.dims != 2) {
        throw std::invalid_argument("bgrx_view needs a two-dimensional CV_8UC4 image");
    }
    return BgrxFrame{bgrx.cols, bgrx.rows, bgrx.step[0], bgrx.data};
}

}  // namespace blankwatch
