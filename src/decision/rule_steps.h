#pragma once

// The pieces of the blank-page decision that the whole-image measure and the
// banded detector must share, so that both reach the same verdict.

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "decision/decision.h"

namespace blankwatch::decision {

inline double share_of(std::int64_t part, std::int64_t whole)
{
    return static_cast<double>(part) / static_cast<double>(whole);
}

inline bool is_dark(double mean_gray) { return mean_gray < DARK_MEAN_GRAY; }

inline bool window_too_marked(double share, double limit) { return share > limit; }

// A window of mark_window pixels a side, cut to a smaller image.
inline cv::Size window_size(int mark_window, int width, int height)
{
    return {mark_window < width ? mark_window : width, mark_window < height ? mark_window : height};
}

// Throws std::invalid_argument unless gray is a non-empty CV_8UC1 image.
void check_gray(const cv::Mat& gray, const char* who);

// Throws std::invalid_argument for a window below one pixel.
void check_window(int mark_window);

// Rows [first, last) of an image as an image of their own: filters treat their
// edges as the image's edges instead of reading the rows around them, and an
// 8-bit Gaussian blur takes the same exact route as for a whole image.
inline cv::Mat rows_alone(const cv::Mat& image, int first, int last)
{
    return cv::Mat(last - first, image.cols, image.type(), const_cast<std::uint8_t*>(image.ptr(first)),
                   image.step[0]);
}

// The 5 x 5 smoothing and the 11 x 11 adaptive threshold of the rule, from
// gray into marked (both already of the same size).
void mark(const cv::Mat& gray, cv::Mat& smoothed, cv::Mat& marked);

}  // namespace blankwatch::decision
