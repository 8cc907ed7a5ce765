#pragma once

// Small pages with known marks for the detector's tests.

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace blankwatch::test_pages {

inline cv::Mat bgrx_from_gray(const cv::Mat& gray)
{
    cv::Mat bgrx;
    cv::cvtColor(gray, bgrx, cv::COLOR_GRAY2BGRA);
    return bgrx;
}

inline cv::Mat uniform_gray(int width, int height, int value)
{
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(value));
}

// 100 x 100 white; a one-pixel column of gray 240 leaves exactly one marked
// column (100 pixels); an isolated dot of the same gray adds exactly one more.
inline cv::Mat boundary_page(bool with_dot)
{
    cv::Mat gray = uniform_gray(100, 100, 255);
    gray.col(20).setTo(240);
    if (with_dot) {
        gray.at<std::uint8_t>(50, 70) = 240;
    }
    return gray;
}

}  // namespace blankwatch::test_pages
