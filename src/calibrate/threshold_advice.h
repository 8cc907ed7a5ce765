#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace blankwatch {

// A BLANK_THRESHOLD as it would be written into config.json, and the double
// that text reads back as.
struct ThresholdChoice {
    std::string text;
    double value = 0.0;
};

// Which threshold to advise for two measured sets of ratios (blank pages and
// written ones). Every value is checked with the watch's own decision rule.
struct ThresholdAdvice {
    std::size_t largest_blank = 0;    // index into the blank ratios
    std::size_t smallest_marked = 0;  // index into the marked ratios
    // Set when every blank ratio lies below every marked one: a threshold near
    // the middle of the gap that judges each blank page blank and each written one not.
    std::optional<ThresholdChoice> suggested;

    // Only when the sets overlap. The threshold that still judges every blank
    // page blank, and the written pages it would give a false zero ...
    ThresholdChoice all_blank;
    std::vector<std::size_t> false_zeros;  // indices into the marked ratios
    // ... and the one that judges no written page blank, and the blank pages
    // it would leave for the marker.
    ThresholdChoice no_false_zero;
    std::vector<std::size_t> missed_blanks;  // indices into the blank ratios
};

// Both lists must be non-empty; throws std::invalid_argument otherwise.
ThresholdAdvice advise_threshold(const std::vector<double>& blank_ratios,
                                 const std::vector<double>& marked_ratios);

// A threshold whose limit 1 - T lies above `above` and at or below `at_most`
// (above < at_most), as near the middle of that interval as a short decimal allows.
ThresholdChoice threshold_between(double above, double at_most);

// Shortest text that reads back as the same double, in plain notation.
std::string threshold_text(double value);

// Parses a whole decimal number (no spaces, no "inf" or "nan"); nullopt otherwise.
std::optional<double> parse_threshold(const std::string& text);

}  // namespace blankwatch
