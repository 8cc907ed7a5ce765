#pragma once

#include <memory>

#include <opencv2/core/mat.hpp>

#include "decision/page_measure.h"
#include "settings/watch_settings.h"

namespace blankwatch {

// The watch's decision, made in bands of rows that stop as soon as the answer
// is known: a band that pushes the marked count past the limit, holds too
// marked a window or leaves the region too dark to be paper ends the check.
// Pages that need every band spread them over a few threads. The verdict is
// always is_blank_measure(measure_page(gray, rule.mark_window), rule).
// Sets OpenCV's thread count for the process (at most 4).
class BlankDetector {
public:
    // Throws std::invalid_argument when rule.mark_window is below 1.
    explicit BlankDetector(BlankRule rule);
    ~BlankDetector();
    BlankDetector(BlankDetector&&) noexcept;
    BlankDetector& operator=(BlankDetector&&) noexcept;

    // gray: CV_8UC1, not empty; throws std::invalid_argument otherwise. Holds
    // no pixel buffers between calls: a verdict comes once a page, and a blank
    // page's bands would otherwise keep megabytes for the rest of the run.
    bool is_blank(const cv::Mat& gray);

    const BlankRule& rule() const;

private:
    class Bands;
    std::unique_ptr<Bands> bands_;
};

}  // namespace blankwatch
