#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "platform/screen_capture.h"
#include "platform/screen_types.h"

namespace blankwatch {

// How much of a gray image the marked-pixel map covers.
struct MarkCount {
    std::int64_t marked = 0;
    std::int64_t total = 0;
    double ratio = 0.0;  // marked / total
};

// One gray byte a pixel, 0.299 R + 0.587 G + 0.114 B, read straight from the
// frame's memory (stride honoured, X bytes ignored). The result owns its pixels,
// so the frame may be overwritten by the next capture afterwards.
cv::Mat gray_from_bgrx(const BgrxFrame& frame);

// A frame that looks at the pixels of a CV_8UC4 image in B, G, R, X order, for
// images that come from files or memory rather than from the screen.
BgrxFrame bgrx_view(const cv::Mat& bgrx);

// 255 where a pixel of the smoothed image is at least 2 darker than the
// Gaussian-weighted mean of its 11 x 11 neighbourhood, 0 elsewhere.
cv::Mat marked_pixels(const cv::Mat& gray);

// The marked-pixel map of a gray image, counted.
MarkCount count_marks(const cv::Mat& gray);

// Blank exactly when ratio < 1 - blank_threshold, in double precision.
bool is_blank_ratio(double ratio, double blank_threshold);

// Captures the region anew with the given capture and judges it against
// BLANK_THRESHOLD. Capture failures are thrown on to the caller.
bool is_blank_screen(const ScreenRegion& region, ScreenCapture& capture);

}  // namespace blankwatch
