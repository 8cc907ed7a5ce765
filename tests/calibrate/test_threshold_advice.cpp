#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibrate/threshold_advice.h"
#include "decision/banded_rule.h"

using namespace blankwatch;

namespace {

double ratio(std::int64_t marked, std::int64_t total)
{
    return static_cast<double>(marked) / static_cast<double>(total);
}

// What the report promises, checked with the watch's own rule for every ratio.
void expect_advice_holds(const std::vector<double>& blank, const std::vector<double>& marked)
{
    const ThresholdAdvice advice = advise_threshold(blank, marked);
    double largest_blank = 0.0;
    for (double r : blank) {
        largest_blank = std::max(largest_blank, r);
    }
    double smallest_marked = 2.0;
    for (double r : marked) {
        smallest_marked = std::min(smallest_marked, r);
    }
    EXPECT_EQ(blank[advice.largest_blank], largest_blank);
    EXPECT_EQ(marked[advice.smallest_marked], smallest_marked);

    if (largest_blank < smallest_marked) {
        ASSERT_TRUE(advice.suggested.has_value());
        const double value = advice.suggested->value;
        EXPECT_EQ(parse_threshold(advice.suggested->text), value) << advice.suggested->text;
        for (double r : blank) {
            EXPECT_TRUE(is_blank_ratio(r, value)) << r << " at " << advice.suggested->text;
        }
        for (double r : marked) {
            EXPECT_FALSE(is_blank_ratio(r, value)) << r << " at " << advice.suggested->text;
        }
        const double middle = (largest_blank + smallest_marked) / 2.0;
        EXPECT_LE(std::fabs((1.0 - value) - middle), (smallest_marked - largest_blank) / 4.0)
            << advice.suggested->text;
        return;
    }

    EXPECT_FALSE(advice.suggested.has_value());
    EXPECT_EQ(parse_threshold(advice.all_blank.text), advice.all_blank.value);
    EXPECT_EQ(parse_threshold(advice.no_false_zero.text), advice.no_false_zero.value);
    for (double r : blank) {
        EXPECT_TRUE(is_blank_ratio(r, advice.all_blank.value)) << r;
    }
    std::vector<std::size_t> expected_false_zeros;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i] <= largest_blank) {
            expected_false_zeros.push_back(i);
        }
        EXPECT_FALSE(is_blank_ratio(marked[i], advice.no_false_zero.value)) << marked[i];
    }
    EXPECT_EQ(advice.false_zeros, expected_false_zeros);
    std::vector<std::size_t> expected_missed;
    for (std::size_t i = 0; i < blank.size(); ++i) {
        if (blank[i] >= smallest_marked) {
            expected_missed.push_back(i);
        }
    }
    EXPECT_EQ(advice.missed_blanks, expected_missed);
}

struct AdviceCase {
    const char* name;
    std::vector<double> blank;
    std::vector<double> marked;
    std::optional<std::string> suggested;  // the exact text, where it is worth pinning
};

}  // namespace

TEST(ThresholdAdvice, SeparatedAndOverlappingSets)
{
    const std::int64_t full_hd = 1920 * 1080;
    const std::vector<AdviceCase> cases = {
        {"clear gap", {0.0, 0.001, 0.0004}, {0.003, 0.05}, "0.998"},
        {"all blank pages uniform", {0.0, 0.0}, {0.0002}, "0.9999"},
        {"gap of one pixel in a full-HD area",
         {ratio(5000, full_hd), ratio(12, full_hd)},
         {ratio(5001, full_hd), ratio(90000, full_hd)},
         std::nullopt},
        // 1 - 0.99 comes out slightly above 0.01: 100 of 10 000 is blank at 0.99.
        {"boundary of the strict rule", {ratio(100, 10000)}, {ratio(101, 10000)}, std::nullopt},
        {"touching sets", {0.0, 0.02}, {0.02, 0.3}, std::nullopt},
        {"overlap", {0.0, 0.001, 0.03, 0.012}, {0.0005, 0.03, 0.04, 0.011, 0.2}, std::nullopt},
        {"every written page below every blank one", {0.5, 0.6}, {0.1, 0.2}, std::nullopt},
        {"written page with no marks", {0.001}, {0.0, 0.05}, std::nullopt},
        {"blank page fully marked", {1.0}, {0.5}, std::nullopt},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_advice_holds(c.blank, c.marked);
        if (c.suggested) {
            const ThresholdAdvice advice = advise_threshold(c.blank, c.marked);
            ASSERT_TRUE(advice.suggested.has_value());
            EXPECT_EQ(advice.suggested->text, *c.suggested);
        }
    }
}

TEST(ThresholdAdvice, OverlapNamesTheFalseZerosAndTheMissedBlanks)
{
    const std::vector<double> blank = {0.0, 0.001, 0.03, 0.012};
    const std::vector<double> marked = {0.0005, 0.03, 0.04, 0.011, 0.2};
    const ThresholdAdvice advice = advise_threshold(blank, marked);
    EXPECT_FALSE(advice.suggested.has_value());
    EXPECT_EQ(advice.largest_blank, 2u);
    EXPECT_EQ(advice.smallest_marked, 0u);
    // Every blank page blank needs a limit above 0.03, which takes 0.0005, 0.03 and 0.011 with it.
    EXPECT_EQ(advice.false_zeros, (std::vector<std::size_t>{0, 1, 3}));
    // No written page blank needs a limit at or below 0.0005: only the uniform page is left.
    EXPECT_EQ(advice.missed_blanks, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_TRUE(is_blank_ratio(0.0, advice.no_false_zero.value));
}

TEST(ThresholdAdvice, WrittenPageWithoutMarksMeansNothingMayBeBlank)
{
    const ThresholdAdvice advice = advise_threshold({0.0, 0.001}, {0.0, 0.05});
    EXPECT_EQ(advice.no_false_zero.text, "1");
    EXPECT_EQ(advice.missed_blanks, (std::vector<std::size_t>{0, 1}));
}

TEST(ThresholdAdvice, RandomPageSetsKeepEveryPromise)
{
    std::mt19937 engine(7);
    std::uniform_int_distribution<int> size_of_set(1, 12);
    const std::int64_t totals[] = {640 * 400, 1280 * 1024, 1920 * 1080, 3840 * 2160, 37 * 53};
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t total = totals[round % 5];
        std::uniform_int_distribution<std::int64_t> blank_count(0, total / (round % 3 == 0 ? 50 : 500));
        std::uniform_int_distribution<std::int64_t> marked_count(total / 2000, total / 20);
        std::vector<double> blank;
        std::vector<double> marked;
        for (int i = size_of_set(engine); i > 0; --i) {
            blank.push_back(ratio(blank_count(engine), total));
        }
        for (int i = size_of_set(engine); i > 0; --i) {
            marked.push_back(ratio(marked_count(engine), total));
        }
        expect_advice_holds(blank, marked);
        if (HasFailure()) {
            break;
        }
    }
}

TEST(ThresholdAdvice, ThresholdBetweenPicksAShortValueInsideTheGap)
{
    const ThresholdChoice choice = threshold_between(0.01, 0.03);
    EXPECT_EQ(choice.text, "0.98");
    EXPECT_TRUE(is_blank_ratio(0.01, choice.value));
    EXPECT_FALSE(is_blank_ratio(0.03, choice.value));
    // Gaps of a few units in the last place still get a threshold that works.
    const double low = 1.0 - 0.75;
    const double high = std::nextafter(std::nextafter(low, 1.0), 1.0);
    const ThresholdChoice tight = threshold_between(low, high);
    EXPECT_TRUE(is_blank_ratio(low, tight.value));
    EXPECT_FALSE(is_blank_ratio(high, tight.value));
    EXPECT_EQ(parse_threshold(tight.text), tight.value);
    EXPECT_THROW(threshold_between(0.03, 0.03), std::invalid_argument);
    EXPECT_THROW(advise_threshold({}, {0.1}), std::invalid_argument);
    EXPECT_THROW(advise_threshold({0.1}, {}), std::invalid_argument);
}

TEST(ThresholdAdvice, ParsesOnlyWholeFiniteNumbers)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"0.95", 0.95}, {"1", 1.0},        {"-0.5", -0.5},        {"1e-4", 1e-4},
        {"0.9999", 0.9999}, {"", std::nullopt}, {"abc", std::nullopt}, {"0.9x", std::nullopt},
        {" 0.9", std::nullopt}, {"0,95", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"1e999", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_threshold(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(threshold_text(0.95), "0.95");
    EXPECT_EQ(threshold_text(1.0 - 0.0003), "0.9997");
    EXPECT_EQ(parse_threshold(threshold_text(1.0 / 3.0)), 1.0 / 3.0);
}
