#include "calibrate/rule_advice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace blankwatch {

namespace {

bool is_dark(const PageMeasure& m) { return m.mean_gray < DARK_MEAN_GRAY; }

std::string fixed_text(double value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        throw std::logic_error("share text does not fit");
    }
    return std::string(buffer, result.ptr);
}

// A threshold that judges every one of these ratios blank: its limit lies just
// above the largest, below the next written ratio when there is one.
ThresholdChoice threshold_passing(const std::vector<double>& blank_ratios,
                                  const std::vector<double>& marked_ratios)
{
    if (!marked_ratios.empty()) {
        const ThresholdAdvice advice = advise_threshold(blank_ratios, marked_ratios);
        return advice.suggested ? *advice.suggested : advice.all_blank;
    }
    const double largest = *std::max_element(blank_ratios.begin(), blank_ratios.end());
    return threshold_between(largest, largest + std::max(largest, 0.001));
}

// One way to set the window limit: every blank page whose most marked window
// holds at most `share` passes the guard; written pages at or below it must be
// caught by the ratio instead.
struct Candidate {
    double share = 0.0;
    ThresholdChoice threshold;
    std::size_t hits = 0;
};

Candidate candidate_at(double share, const std::vector<PageMeasure>& blank,
                       const std::vector<PageMeasure>& marked)
{
    std::vector<double> passing;
    for (const PageMeasure& m : blank) {
        if (!is_dark(m) && m.window_max_share <= share) {
            passing.push_back(m.ratio);
        }
    }
    std::vector<double> uncaught;
    std::vector<double> written;
    for (const PageMeasure& m : marked) {
        if (is_dark(m)) {
            continue;  // never blank, whatever the rule
        }
        written.push_back(m.ratio);
        if (m.window_max_share <= share) {
            uncaught.push_back(m.ratio);
        }
    }
    Candidate candidate{share, {}, 0};
    if (uncaught.empty()) {
        candidate.threshold = threshold_passing(passing, written);
    } else {
        const ThresholdAdvice advice = advise_threshold(passing, uncaught);
        candidate.threshold = advice.suggested ? *advice.suggested : advice.no_false_zero;
    }
    for (double ratio : passing) {
        candidate.hits += is_blank_ratio(ratio, candidate.threshold.value) ? 1 : 0;
    }
    return candidate;
}

// The smallest written window share above `share`, if any written page (not dark) has one.
std::optional<double> next_written_share(double share, const std::vector<PageMeasure>& marked)
{
    std::optional<double> next;
    for (const PageMeasure& m : marked) {
        if (!is_dark(m) && m.window_max_share > share && (!next || m.window_max_share < *next)) {
            next = m.window_max_share;
        }
    }
    return next;
}

void check_advice(RuleAdvice& advice, const std::vector<PageMeasure>& blank,
                  const std::vector<PageMeasure>& marked, int mark_window)
{
    // Only values the program accepts in config.json.
    const bool accepted = advice.blank_threshold.value > 0.0 && advice.blank_threshold.value < 1.0 &&
                          advice.mark_window_limit.value > 0.0 &&
                          advice.mark_window_limit.value <= most_advised_window_limit(mark_window);
    if (!advice.advised || !accepted) {
        advice.advised = false;
        advice.blank_threshold = {};
        advice.mark_window_limit = {};
        advice.missed_blanks.clear();
        for (std::size_t i = 0; i < blank.size(); ++i) {
            advice.missed_blanks.push_back(i);
        }
        advice.separates = false;
        return;
    }
    const BlankRule rule{advice.blank_threshold.value, mark_window, advice.mark_window_limit.value};
    for (const PageMeasure& m : marked) {
        if (is_blank_measure(m, rule)) {
            throw std::logic_error("advised rule zeroes a written page");
        }
    }
    for (std::size_t i = 0; i < blank.size(); ++i) {
        if (!is_blank_measure(blank[i], rule)) {
            advice.missed_blanks.push_back(i);
        }
    }
    advice.separates = advice.missed_blanks.empty();
}

}  // namespace

double most_advised_window_limit(int mark_window)
{
    const double pixels = static_cast<double>(mark_window) * mark_window;
    return std::min(0.2, 29.0 / pixels);
}

ThresholdChoice share_limit_between(double at_least, double below)
{
    if (!(at_least < below)) {
        throw std::invalid_argument("share_limit_between needs at_least < below");
    }
    const double middle = at_least + (below - at_least) / 2.0;
    for (int decimals = 1; decimals <= 17; ++decimals) {
        const std::string text = fixed_text(middle, decimals);
        const double value = *parse_threshold(text);
        if (at_least <= value && value < below && std::fabs(value - middle) <= (below - at_least) / 4.0) {
            return {text, value};
        }
    }
    return {threshold_text(at_least), at_least};
}

Extremes extremes_of(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked)
{
    if (blank.empty() || marked.empty()) {
        throw std::invalid_argument("extremes_of needs blank and marked pages");
    }
    const auto index = [](const std::vector<PageMeasure>& pages, auto better) {
        return static_cast<std::size_t>(std::max_element(pages.begin(), pages.end(), better) - pages.begin());
    };
    Extremes e;
    e.largest_blank_ratio = index(blank, [](const auto& a, const auto& b) { return a.ratio < b.ratio; });
    e.smallest_marked_ratio = index(marked, [](const auto& a, const auto& b) { return a.ratio > b.ratio; });
    e.largest_blank_window = index(
        blank, [](const auto& a, const auto& b) { return a.window_max_share < b.window_max_share; });
    e.smallest_marked_window = index(
        marked, [](const auto& a, const auto& b) { return a.window_max_share > b.window_max_share; });
    return e;
}

RuleAdvice advise_rule(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked,
                       int mark_window)
{
    if (blank.empty() || marked.empty()) {
        throw std::invalid_argument("advise_rule needs blank and marked pages");
    }
    // Each blank page's most marked window is a limit worth trying; the one that
    // leaves the most blank pages blank wins, the lower limit on a tie.
    // Limits above what the smallest answers need are never tried: a blank
    // page that needs one is left for the marker.
    const double most = most_advised_window_limit(mark_window);
    std::optional<Candidate> best;
    for (const PageMeasure& m : blank) {
        if (is_dark(m) || m.window_max_share > most) {
            continue;
        }
        const Candidate candidate = candidate_at(m.window_max_share, blank, marked);
        if (!best || candidate.hits > best->hits ||
            (candidate.hits == best->hits && candidate.share < best->share)) {
            best = candidate;
        }
    }
    RuleAdvice advice;
    if (!best || best->hits == 0) {
        // Every blank page is dark, or none can be told from the written ones.
        advice.advised = false;
    } else {
        advice.blank_threshold = best->threshold;
        const std::optional<double> next = next_written_share(best->share, marked);
        const double below =
            std::min(most, next ? *next : std::min(1.0, best->share + std::max(best->share, 0.01)));
        advice.mark_window_limit = best->share < below ? share_limit_between(best->share, below)
                                                       : ThresholdChoice{threshold_text(best->share), best->share};
    }
    check_advice(advice, blank, marked, mark_window);
    return advice;
}

}  // namespace blankwatch
