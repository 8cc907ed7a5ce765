#pragma once

#include <cstddef>
#include <vector>

#include "calibrate/threshold_advice.h"
#include "decision/banded_rule.h"

namespace blankwatch {

// BLANK_THRESHOLD and MARK_WINDOW_LIMIT together, for pages measured with one
// MARK_WINDOW. Under the advice no written page is judged blank, and as many
// blank pages as possible are; every promise is checked with the watch's own
// rule (is_blank_measure).
struct RuleAdvice {
    // False when no rule the program accepts judges a blank page blank without
    // zeroing a written one: then there are no values to advise.
    bool advised = true;
    ThresholdChoice blank_threshold;
    ThresholdChoice mark_window_limit;  // text and value of a share, like a threshold
    std::vector<std::size_t> missed_blanks;  // blank pages it leaves for the marker
    // Every blank page judged blank: the two sets are told apart.
    bool separates = false;
};

// The highest MARK_WINDOW_LIMIT ever advised for a window of this size: the
// weakest typed "1" of 12-20 px holds 30 marked pixels in a 12 x 12 window
// (0.208), so a limit of 29 pixels there still catches it.
double most_advised_window_limit(int mark_window);

// The largest and smallest of one number over a set of pages, by index.
struct Extremes {
    std::size_t largest_blank_ratio = 0;
    std::size_t smallest_marked_ratio = 0;
    std::size_t largest_blank_window = 0;
    std::size_t smallest_marked_window = 0;
};

// Both lists must be non-empty; throws std::invalid_argument otherwise.
Extremes extremes_of(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked);

// Both lists must be non-empty; throws std::invalid_argument otherwise.
RuleAdvice advise_rule(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked,
                       int mark_window);

// A window limit L with at_least <= L < below (shares pass while they are at
// most L), as near the middle of that interval as a short decimal allows.
ThresholdChoice share_limit_between(double at_least, double below);

}  // namespace blankwatch
