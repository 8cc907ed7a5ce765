#pragma once

#include <opencv2/core/mat.hpp>

#include "platform/screen_capture.h"
#include "watch/gray_frame.h"

namespace blankwatch {

// One gray byte a pixel, 0.299 R + 0.587 G + 0.114 B, read straight from the
// frame's memory (stride honoured, X bytes ignored). The result owns its pixels,
// so the frame may be overwritten by the next capture afterwards. Throws
// std::runtime_error (in Chinese) for an empty or malformed frame.
cv::Mat gray_from_bgrx(const BgrxFrame& frame);

// The frame's bytes as a CV_8UC1 image, without a copy.
cv::Mat gray_view(const GrayFrame& frame);

// A frame that looks at the pixels of a CV_8UC4 image in B, G, R, X order, for
// images that come from files or memory rather than from the screen.
BgrxFrame bgrx_view(const cv::Mat& bgrx);

}  // namespace blankwatch
