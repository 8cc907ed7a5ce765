#include "calibrate/threshold_advice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "decision/banded_rule.h"

namespace blankwatch {

namespace {

std::string fixed_text(double value, int decimals)
{
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        throw std::logic_error("threshold text does not fit");
    }
    return std::string(buffer, result.ptr);
}

bool limit_within(double threshold, double above, double at_most)
{
    // Exactly as the watch compares: a ratio r is blank when r < 1 - T.
    return is_blank_ratio(above, threshold) && !is_blank_ratio(at_most, threshold);
}

}  // namespace

std::string threshold_text(double value)
{
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        throw std::logic_error("threshold text does not fit");
    }
    return std::string(buffer, result.ptr);
}

std::optional<double> parse_threshold(const std::string& text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

ThresholdChoice threshold_between(double above, double at_most)
{
    if (!(above < at_most)) {
        throw std::invalid_argument("threshold_between needs above < at_most");
    }
    const double middle = above + (at_most - above) / 2.0;
    const double ideal = 1.0 - middle;
    // The fewest decimals that keep the limit in the middle half of the gap.
    for (int decimals = 1; decimals <= 17; ++decimals) {
        const std::string text = fixed_text(ideal, decimals);
        const double value = *parse_threshold(text);
        const double limit = 1.0 - value;
        if (limit_within(value, above, at_most) &&
            std::fabs(limit - middle) <= (at_most - above) / 4.0) {
            return {text, value};
        }
    }
    // A gap a few units in the last place wide: step to a double that fits.
    double value = ideal;
    for (int step = 0; step < 4096 && !limit_within(value, above, at_most); ++step) {
        const double toward = is_blank_ratio(above, value)
                                  ? std::numeric_limits<double>::infinity()
                                  : -std::numeric_limits<double>::infinity();
        value = std::nextafter(value, toward);
    }
    if (!limit_within(value, above, at_most)) {
        throw std::logic_error("no double threshold falls inside the gap");
    }
    return {threshold_text(value), value};
}

ThresholdAdvice advise_threshold(const std::vector<double>& blank_ratios,
                                 const std::vector<double>& marked_ratios)
{
    if (blank_ratios.empty() || marked_ratios.empty()) {
        throw std::invalid_argument("advise_threshold needs blank and marked ratios");
    }
    ThresholdAdvice advice;
    advice.largest_blank = static_cast<std::size_t>(
        std::max_element(blank_ratios.begin(), blank_ratios.end()) - blank_ratios.begin());
    advice.smallest_marked = static_cast<std::size_t>(
        std::min_element(marked_ratios.begin(), marked_ratios.end()) - marked_ratios.begin());
    const double largest_blank = blank_ratios[advice.largest_blank];
    const double smallest_marked = marked_ratios[advice.smallest_marked];

    if (largest_blank < smallest_marked) {
        advice.suggested = threshold_between(largest_blank, smallest_marked);
        for (double ratio : blank_ratios) {
            if (!is_blank_ratio(ratio, advice.suggested->value)) {
                throw std::logic_error("suggested threshold misses a blank page");
            }
        }
        for (double ratio : marked_ratios) {
            if (is_blank_ratio(ratio, advice.suggested->value)) {
                throw std::logic_error("suggested threshold zeroes a written page");
            }
        }
        return advice;
    }

    // Every blank page blank: the limit just above the largest blank ratio,
    // below the next written ratio so that no more written pages fall under it.
    double next_marked = std::numeric_limits<double>::infinity();
    for (double ratio : marked_ratios) {
        if (ratio > largest_blank) {
            next_marked = std::min(next_marked, ratio);
        }
    }
    if (std::isinf(next_marked)) {
        next_marked = largest_blank + std::max(largest_blank, 0.001);
    }
    advice.all_blank = threshold_between(largest_blank, next_marked);
    for (std::size_t i = 0; i < marked_ratios.size(); ++i) {
        if (is_blank_ratio(marked_ratios[i], advice.all_blank.value)) {
            advice.false_zeros.push_back(i);
        }
    }

    // No written page blank: the limit at or below the smallest written ratio,
    // above the blank ratios beneath it so that as few blank pages as possible are missed.
    if (smallest_marked <= 0.0) {
        advice.no_false_zero = {"1", 1.0};  // 1 - 1 = 0: nothing is ever blank
    } else {
        double below = 0.0;
        for (double ratio : blank_ratios) {
            if (ratio < smallest_marked) {
                below = std::max(below, ratio);
            }
        }
        advice.no_false_zero = threshold_between(below, smallest_marked);
    }
    for (std::size_t i = 0; i < blank_ratios.size(); ++i) {
        if (!is_blank_ratio(blank_ratios[i], advice.no_false_zero.value)) {
            advice.missed_blanks.push_back(i);
        }
    }
    for (double ratio : marked_ratios) {
        if (is_blank_ratio(ratio, advice.no_false_zero.value)) {
            throw std::logic_error("threshold meant to spare written pages zeroes one");
        }
    }
    return advice;
}

}  // namespace blankwatch
