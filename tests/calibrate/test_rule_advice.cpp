#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibrate/rule_advice.h"

using namespace blankwatch;

namespace {

constexpr int WINDOW = 12;

PageMeasure page(double ratio, double window_share, double mean_gray = 240.0)
{
    return PageMeasure{0, 10000, ratio, window_share, mean_gray};
}

BlankRule rule_of(const RuleAdvice& advice)
{
    return {advice.blank_threshold.value, WINDOW, advice.mark_window_limit.value};
}

// A threshold whose limit lies just above the ratio.
double threshold_passing(double ratio)
{
    double threshold = 1.0 - ratio;
    while (!is_blank_ratio(ratio, threshold)) {
        threshold = std::nextafter(threshold, -std::numeric_limits<double>::infinity());
    }
    return threshold;
}

// The most blank pages any rule can judge blank without judging a written page
// blank, found by trying every rule that matters: limits at each blank page's
// window share and thresholds just passing each blank page's ratio.
std::size_t best_possible(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked)
{
    std::size_t best = 0;
    for (const PageMeasure& at_window : blank) {
        if (at_window.window_max_share > most_advised_window_limit(WINDOW)) {
            continue;  // never advised: the smallest answers would pass it
        }
        for (const PageMeasure& at_ratio : blank) {
            const BlankRule rule{threshold_passing(at_ratio.ratio), WINDOW, at_window.window_max_share};
            if (std::any_of(marked.begin(), marked.end(),
                            [&](const PageMeasure& m) { return is_blank_measure(m, rule); })) {
                continue;
            }
            const auto hits = static_cast<std::size_t>(std::count_if(
                blank.begin(), blank.end(), [&](const PageMeasure& m) { return is_blank_measure(m, rule); }));
            best = std::max(best, hits);
        }
    }
    return best;
}

// Every promise of the advice, checked with the watch's own rule.
void expect_advice_holds(const std::vector<PageMeasure>& blank, const std::vector<PageMeasure>& marked)
{
    const RuleAdvice advice = advise_rule(blank, marked, WINDOW);
    if (!advice.advised) {
        EXPECT_EQ(best_possible(blank, marked), 0U);
        EXPECT_EQ(advice.missed_blanks.size(), blank.size());
        EXPECT_FALSE(advice.separates);
        return;
    }
    // Values the program accepts, and no limit the smallest answers pass.
    EXPECT_GT(advice.blank_threshold.value, 0.0);
    EXPECT_LT(advice.blank_threshold.value, 1.0);
    EXPECT_GT(advice.mark_window_limit.value, 0.0);
    EXPECT_LE(advice.mark_window_limit.value, most_advised_window_limit(WINDOW));
    const BlankRule rule = rule_of(advice);
    EXPECT_EQ(parse_threshold(advice.blank_threshold.text), advice.blank_threshold.value);
    EXPECT_EQ(parse_threshold(advice.mark_window_limit.text), advice.mark_window_limit.value);
    for (const PageMeasure& m : marked) {
        EXPECT_FALSE(is_blank_measure(m, rule)) << "ratio " << m.ratio << " window " << m.window_max_share;
    }
    std::vector<std::size_t> missed;
    for (std::size_t i = 0; i < blank.size(); ++i) {
        if (!is_blank_measure(blank[i], rule)) {
            missed.push_back(i);
        }
    }
    EXPECT_EQ(advice.missed_blanks, missed);
    EXPECT_EQ(advice.separates, missed.empty());
    EXPECT_EQ(blank.size() - missed.size(), best_possible(blank, marked));
}

}  // namespace

TEST(RuleAdvice, TellsTheSetsApartWithTheWindowsOrTheRatioOrAsFarAsItCan)
{
    struct Case {
        const char* name;
        std::vector<PageMeasure> blank;
        std::vector<PageMeasure> marked;
        std::vector<std::size_t> missed;
    };
    const std::vector<Case> cases = {
        {"windows apart, ratios overlapping",
         {page(0.01, 0.05), page(0.03, 0.10)}, {page(0.005, 0.3), page(0.05, 0.5)}, {}},
        {"a sparse written page only the ratio tells apart",
         {page(0.001, 0.05)}, {page(0.02, 0.04), page(0.1, 0.6)}, {}},
        {"both overlapping: the noisy blank page is left",
         {page(0.0, 0.0), page(0.05, 0.3)}, {page(0.01, 0.1), page(0.3, 0.6)}, {1}},
        {"a written page without a mark: nothing can be blank",
         {page(0.0, 0.0), page(0.001, 0.02)}, {page(0.0, 0.0), page(0.2, 0.5)}, {0, 1}},
        {"dark pages: a dark blank page is always left, a dark written page never zeroed",
         {page(0.01, 0.2), page(0.0, 0.0, 100.0)}, {page(0.0, 0.0, 50.0), page(0.05, 0.5)}, {1}},
        {"every blank page dark", {page(0.0, 0.0, 20.0)}, {page(0.05, 0.5)}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_advice_holds(c.blank, c.marked);
        EXPECT_EQ(advise_rule(c.blank, c.marked, WINDOW).missed_blanks, c.missed);
    }
}

TEST(RuleAdvice, PutsTheWindowLimitNearTheMiddleOfTheGap)
{
    const RuleAdvice advice =
        advise_rule({page(0.01, 0.05), page(0.03, 0.10)}, {page(0.005, 0.3), page(0.05, 0.5)}, WINDOW);
    ASSERT_TRUE(advice.separates);
    // The middle between 0.10 and the written 0.3 would be 0.2; no limit at or
    // above what the smallest answers need is advised, so the gap ends at 0.2.
    EXPECT_EQ(advice.mark_window_limit.text, "0.15");
    // Shares of 12 x 12 windows: 13/144 passes, 26/144 does not.
    const RuleAdvice pixels = advise_rule({page(0.01, 13.0 / 144.0)}, {page(0.01, 26.0 / 144.0)}, WINDOW);
    EXPECT_GE(pixels.mark_window_limit.value, 13.0 / 144.0);
    EXPECT_LT(pixels.mark_window_limit.value, 26.0 / 144.0);
    EXPECT_LE(std::fabs(pixels.mark_window_limit.value - 19.5 / 144.0), 6.5 / 144.0 / 2.0);
}

TEST(RuleAdvice, RandomPageSetsKeepEveryPromiseAndLeaveNoBlankPageItCouldHaveTaken)
{
    std::mt19937 engine(11);
    std::uniform_int_distribution<int> size_of_set(1, 9);
    std::uniform_int_distribution<int> count(0, 144);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        const auto make = [&](bool written) {
            std::vector<PageMeasure> pages;
            for (int i = size_of_set(engine); i > 0; --i) {
                const double lift = written ? 0.6 : 0.0;  // written pages tend to hold more marks
                const double ratio = std::floor((unit(engine) * 0.4 + lift * unit(engine) * 0.2) * 1e4) / 1e4;
                const double window = std::min(144, count(engine) / (written ? 1 : 2)) / 144.0;
                const double mean = unit(engine) < 0.05 ? 90.0 : 235.0;
                pages.push_back(page(ratio, window, mean));
            }
            return pages;
        };
        expect_advice_holds(make(false), make(true));
        if (HasFailure()) {
            break;
        }
    }
}

TEST(RuleAdvice, ShareLimitsAndExtremes)
{
    EXPECT_EQ(share_limit_between(0.1, 0.3).text, "0.2");
    const double low = 0.25;
    const double high = std::nextafter(low, 1.0);
    const ThresholdChoice tight = share_limit_between(low, high);
    EXPECT_GE(tight.value, low);
    EXPECT_LT(tight.value, high);
    EXPECT_THROW(share_limit_between(0.3, 0.3), std::invalid_argument);
    EXPECT_THROW(advise_rule({}, {page(0.1, 0.1)}, WINDOW), std::invalid_argument);
    EXPECT_THROW(advise_rule({page(0.1, 0.1)}, {}, WINDOW), std::invalid_argument);

    const Extremes e = extremes_of({page(0.01, 0.3), page(0.02, 0.1)}, {page(0.5, 0.2), page(0.4, 0.9)});
    EXPECT_EQ(e.largest_blank_ratio, 1u);
    EXPECT_EQ(e.largest_blank_window, 0u);
    EXPECT_EQ(e.smallest_marked_ratio, 1u);
    EXPECT_EQ(e.smallest_marked_window, 0u);
}
