#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "decision/decision.h"
#include "settings/watch_settings.h"

namespace blankwatch {

// Tiny marks are marks: a decimal point, a full stop or a dash of 3-6 px is
// too small for the share of marked pixels or a window to see, yet it is an
// answer. A tiny mark is a connected group of pixels of the smoothed image at
// least TINY_MARK_DEPTH below the paper around them (the lightest within
// TINY_MARK_PAPER_RADIUS), that fits in a square of TINY_MARK_SIDE, and whose
// depths add up to at least TINY_MARK_MASS: ink of a dot 3 px across, which
// dust of a pixel or two does not reach.
inline constexpr int TINY_MARK_DEPTH = 30;
inline constexpr int TINY_MARK_PAPER_RADIUS = 5;
inline constexpr int TINY_MARK_SIDE = 10;
inline constexpr double TINY_MARK_MASS = 1350.0;

// Everything the decision looks at, for the whole image at once.
struct PageMeasure {
    std::int64_t marked = 0;
    std::int64_t total = 0;
    double ratio = 0.0;             // marked / total
    double window_max_share = 0.0;  // the most marked window: its marked pixels / its pixels
    double mean_gray = 0.0;
    // The heaviest group that fits in TINY_MARK_SIDE: its depths' sum (0: none).
    double tiny_mass = 0.0;
};

// The heaviest compact dark group of a gray image, as above; pixels set in
// `left_out` (print, when a sample explains them; may be empty) are no part of any group.
double heaviest_tiny_mark(const cv::Mat& gray, const cv::Mat& left_out = cv::Mat());

// 255 where a pixel of the smoothed image is at least 2 darker than the
// Gaussian-weighted mean of its 11 x 11 neighbourhood, 0 elsewhere.
cv::Mat marked_pixels(const cv::Mat& gray);

// Blank exactly when ratio < 1 - blank_threshold, in double precision.
bool is_blank_ratio(double ratio, double blank_threshold);

// The windows are mark_window pixels square, cut to the image where it is
// smaller, and placed at every pixel where they fit inside the image.
// Throws std::invalid_argument for an empty or non-CV_8UC1 image or a window below 1.
PageMeasure measure_page(const cv::Mat& gray, int mark_window);

// The same numbers for a marked-pixel map made otherwise (255 marked, 0 not),
// with the mean gray of `gray`; both CV_8UC1 of one size. Leaves tiny_mass 0:
// what counts as a tiny mark there is the caller's.
PageMeasure measure_marks(const cv::Mat& marked, const cv::Mat& gray, int mark_window);

// The watch's verdict from full numbers: blank when the ratio is below
// 1 - BLANK_THRESHOLD, no window holds a share above MARK_WINDOW_LIMIT, the
// region is not dark (mean gray below DARK_MEAN_GRAY) and no tiny mark is on it.
bool is_blank_measure(const PageMeasure& m, const BlankRule& rule);

}  // namespace blankwatch
