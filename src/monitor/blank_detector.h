#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core/mat.hpp>

#include "monitor/blank_rule.h"
#include "platform/screen_capture.h"
#include "platform/screen_types.h"

namespace blankwatch {

// How much of a gray image the marked-pixel map covers.
struct MarkCount {
    std::int64_t marked = 0;
    std::int64_t total = 0;
    double ratio = 0.0;  // marked / total
};

// Everything the decision looks at, for the whole image at once.
struct PageMeasure {
    std::int64_t marked = 0;
    std::int64_t total = 0;
    double ratio = 0.0;             // marked / total
    double window_max_share = 0.0;  // the most marked window: its marked pixels / its pixels
    double mean_gray = 0.0;
};

// One gray byte a pixel, 0.299 R + 0.587 G + 0.114 B, read straight from the
// frame's memory (stride honoured, X bytes ignored). The result owns its pixels,
// so the frame may be overwritten by the next capture afterwards.
cv::Mat gray_from_bgrx(const BgrxFrame& frame);
// The same into `gray`, reusing its pixels when it already has the frame's size.
void gray_from_bgrx(const BgrxFrame& frame, cv::Mat& gray);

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

// The windows are mark_window pixels square, cut to the image where it is
// smaller, and placed at every pixel where they fit inside the image.
// Throws std::invalid_argument for an empty or non-CV_8UC1 image or a window below 1.
PageMeasure measure_page(const cv::Mat& gray, int mark_window);

// The same numbers for a marked-pixel map made otherwise (255 marked, 0 not),
// with the mean gray of `gray`; both CV_8UC1 of one size.
PageMeasure measure_marks(const cv::Mat& marked, const cv::Mat& gray, int mark_window);

// The watch's verdict from full numbers: blank when the ratio is below
// 1 - BLANK_THRESHOLD, no window holds a share above MARK_WINDOW_LIMIT and
// the region is not dark (mean gray below DARK_MEAN_GRAY).
bool is_blank_measure(const PageMeasure& m, const BlankRule& rule);

// The watch's decision, made in bands of rows that stop as soon as the answer
// is known: a band that pushes the marked count past the limit, holds too
// marked a window or leaves the region too dark to be paper ends the check.
// Pages that need every band spread them over a few threads. The verdict is
// always is_blank_measure(measure_page(gray, rule.mark_window), rule).
// One per worker thread: it keeps its buffers from one check to the next.
// Sets OpenCV's thread count for the process (at most 4).
class BlankDetector {
public:
    // Throws std::invalid_argument when rule.mark_window is below 1.
    explicit BlankDetector(BlankRule rule);
    ~BlankDetector();
    BlankDetector(BlankDetector&&) noexcept;
    BlankDetector& operator=(BlankDetector&&) noexcept;

    // gray: CV_8UC1, not empty; throws std::invalid_argument otherwise.
    bool is_blank(const cv::Mat& gray);
    // The same verdict as is_blank(gray_from_bgrx(frame)), turning only the
    // bands it needs to gray. Throws std::runtime_error for an empty or malformed frame.
    bool is_blank(const BgrxFrame& frame);

    const BlankRule& rule() const;

private:
    class Bands;
    std::unique_ptr<Bands> bands_;
};

// Captures the region anew with the given capture and judges it with the
// detector. Capture failures and frames of the wrong size are thrown on to the caller.
bool is_blank_screen(const ScreenRegion& region, ScreenCapture& capture, BlankDetector& detector);

}  // namespace blankwatch
