// The advice of blankwatch-calibrate on printed answer sheets: whatever blank
// and written pages a marker collects, no advised MARK_WINDOW_LIMIT and
// BLANK_THRESHOLD turn a page that holds only a small "1" or a tick blank, in
// either font and any ink, and no advised value is one the program refuses.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calibrate/rule_advice.h"
#include "decision/banded_rule.h"
#include "printed_pages.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

constexpr int WINDOW = 12;

std::vector<Written> lone_small_marks()
{
    std::vector<Written> marks;
    for (const Written& w : sparse_answers()) {
        if (w.place == 0 && (w.answer == Answer::digit_one || w.answer == Answer::tick)) {
            marks.push_back(w);
        }
    }
    return marks;
}

}  // namespace

TEST(AdviceFloor, NoAdvisedValueZeroesALoneSmallOneOrTick)
{
    const std::vector<Written> marks = lone_small_marks();
    const Written word{Answer::word, Ink::black, 22, false, 0};
    const Written stroke{Answer::stroke, Ink::blue, 18, false, 0};
    int advised = 0;
    for (Layout layout : all_layouts()) {
        for (std::uint32_t seed : {11u, 12u}) {
            SCOPED_TRACE(layout_name(layout) + " seed " + std::to_string(seed));
            Session session;
            session.layout = layout;
            session.seed = seed;
            const Generator generator(session);
            // What a marker collects: blank pages of the question, written pages
            // that say a little more than the smallest answers.
            std::vector<PageMeasure> blank;
            for (int p = 0; p < 8; ++p) {
                blank.push_back(measure_page(generator.page(p), WINDOW));
            }
            std::vector<PageMeasure> written;
            for (int p = 0; p < 4; ++p) {
                written.push_back(measure_page(generator.page(100 + p, p % 2 == 0 ? &word : &stroke), WINDOW));
            }
            // And once with a clean page filed among the written ones by mistake.
            for (bool mistake : {false, true}) {
                std::vector<PageMeasure> marked = written;
                if (mistake) {
                    marked.push_back(measure_page(generator.unprinted(200, nullptr), WINDOW));
                }
                const RuleAdvice advice = advise_rule(blank, marked, WINDOW);
                if (layout == Layout::plain && !mistake) {
                    // Plain paper and real answers always get values: the floor is not met by advising nothing.
                    EXPECT_TRUE(advice.advised);
                }
                if (!advice.advised) {
                    continue;
                }
                ++advised;
                EXPECT_GT(advice.blank_threshold.value, 0.0);
                EXPECT_LT(advice.blank_threshold.value, 1.0);
                EXPECT_GT(advice.mark_window_limit.value, 0.0);
                EXPECT_LE(advice.mark_window_limit.value, most_advised_window_limit(WINDOW));
                const BlankRule rule{advice.blank_threshold.value, WINDOW, advice.mark_window_limit.value};
                for (std::size_t m = 0; m < marks.size(); ++m) {
                    const cv::Mat alone = generator.unprinted(300 + static_cast<int>(m), &marks[m]);
                    EXPECT_FALSE(is_blank_measure(measure_page(alone, WINDOW), rule))
                        << written_name(marks[m]) << " under " << advice.blank_threshold.text << " / "
                        << advice.mark_window_limit.text;
                }
            }
        }
    }
    std::printf("%d of %zu page sets got advice; printed blank pages need a blank sample instead\n", advised,
                all_layouts().size() * 4);
}
