// The page choosing its question among saved ones, on seeded printed crops of
// questions with similar print: two questions of one layout, laid out apart
// by their seeds, as the questions of one answer sheet are. Counts how often a
// page picks its own question, the other one, none or both, and what the
// decision then makes of it; never a written page judged blank.
//
// The thresholds were set on seeds 1-2; the figures reported for the
// development notes come from seeds 11-13 (MATCH_REPORT_SEEDS), printed by
// the second test.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decision/banded_rule.h"
#include "decision/blank_sample.h"
#include "decision/question_choice.h"
#include "decision/watch_decision.h"
#include "watch/monitor_state.h"
#include "printed_pages.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

const BlankRule SHIPPED{0.97, 12, 0.18};
constexpr int BLANK_PAGES = 6;     // of each question, per seed
constexpr int WRITTEN_PAGES = 6;   // sparse answers, of each question, per seed
constexpr int SAMPLE_PAGES = 2;    // the blank pages each saved question holds

struct MatchTally {
    int pages = 0;
    int right = 0;    // its own question
    int wrong = 0;    // the other question alone
    int none = 0;
    int several = 0;
    int blank_zeroed = 0;  // blank pages judged blank
    int blank_pages = 0;
    int written_zeroed = 0;
    int wrong_when_alone = 0;  // with only the other question saved: chosen anyway
    int written_zeroed_alone = 0;  // ... and a written page then judged blank
    std::vector<std::string> faults;

    void add(const MatchTally& other)
    {
        pages += other.pages;
        right += other.right;
        wrong += other.wrong;
        none += other.none;
        several += other.several;
        blank_zeroed += other.blank_zeroed;
        blank_pages += other.blank_pages;
        written_zeroed += other.written_zeroed;
        wrong_when_alone += other.wrong_when_alone;
        written_zeroed_alone += other.written_zeroed_alone;
        faults.insert(faults.end(), other.faults.begin(), other.faults.end());
    }
};

std::shared_ptr<const BlankSample> sample_of(const Generator& generator)
{
    std::vector<cv::Mat> pages;
    for (int p = 0; p < SAMPLE_PAGES; ++p) {
        pages.push_back(generator.page(p));
    }
    return std::make_shared<const BlankSample>(pages);
}

// Pages of question `own` (0 or 1) judged with both questions saved, and with
// only the other one saved.
MatchTally judge_pages(const Generator& generator, std::size_t own, const QuestionSamples& both)
{
    MatchTally tally;
    BlankDetector detector(SHIPPED);
    const QuestionSamples other_alone = {both[1 - own]};
    const std::vector<Written> answers = sparse_answers();
    for (int i = 0; i < BLANK_PAGES + WRITTEN_PAGES; ++i) {
        const bool blank = i < BLANK_PAGES;
        const Written& answer = answers[(static_cast<std::size_t>(i) * 37 + own * 11) % answers.size()];
        const cv::Mat page = blank ? generator.page(20 + i) : generator.page(40 + i, &answer);
        const QuestionMatch match = match_question(page, both);
        ++tally.pages;
        if (match.chosen) {
            (*match.chosen == own ? tally.right : tally.wrong) += 1;
        } else {
            (match.aligned == 0 ? tally.none : tally.several) += 1;
        }
        const BlankSample* used = match.chosen ? both[*match.chosen].sample.get() : nullptr;
        const bool zeroed = is_blank_page(page, used, detector);
        if (blank) {
            ++tally.blank_pages;
            tally.blank_zeroed += zeroed ? 1 : 0;
        } else if (zeroed) {
            ++tally.written_zeroed;
            tally.faults.push_back(layout_name(generator.session().layout) + " seed " +
                                   std::to_string(generator.session().seed) + ": " + written_name(answer));
        }
        if (match_question(page, other_alone).chosen) {
            ++tally.wrong_when_alone;
            if (!blank && is_blank_page(page, other_alone[0].sample.get(), detector)) {
                ++tally.written_zeroed_alone;
                tally.faults.push_back(layout_name(generator.session().layout) + " seed " +
                                       std::to_string(generator.session().seed) + ", the other question alone: " +
                                       written_name(answer));
            }
        }
    }
    return tally;
}

std::map<std::string, MatchTally> match_table(const std::vector<std::uint32_t>& seeds)
{
    std::map<std::string, MatchTally> table;
    for (Layout layout : all_layouts()) {
        for (std::uint32_t seed : seeds) {
            Session first;
            first.layout = layout;
            first.seed = seed * 2 + 1;
            Session second = first;
            second.seed = seed * 2 + 2;
            const Generator generators[2] = {Generator(first), Generator(second)};
            const QuestionSamples both = {{"A", sample_of(generators[0])}, {"B", sample_of(generators[1])}};
            for (std::size_t own = 0; own < 2; ++own) {
                const MatchTally tally = judge_pages(generators[own], own, both);
                table[layout_name(layout)].add(tally);
                table["all"].add(tally);
            }
        }
    }
    return table;
}

void print_table(const std::map<std::string, MatchTally>& table, const char* title)
{
    std::printf("%s\n%-10s %6s %6s %6s %6s %8s %14s %14s %16s %14s\n", title, "layout", "pages", "right", "wrong",
                "none", "several", "blank zeroed", "written zeroed", "other one alone", "written zeroed");
    for (const auto& [name, t] : table) {
        std::printf("%-10s %6d %6d %6d %6d %8d %9d/%-4d %14d %16d %14d\n", name.c_str(), t.pages, t.right, t.wrong,
                    t.none, t.several, t.blank_zeroed, t.blank_pages, t.written_zeroed, t.wrong_when_alone,
                    t.written_zeroed_alone);
    }
    std::fflush(stdout);
}

}  // namespace

TEST(QuestionChoice, APageChoosesItsOwnQuestionAndNoWrittenPageIsZeroedByTheChoice)
{
    const auto table = match_table({1, 2});
    print_table(table, "seeds 1-2");
    const MatchTally& all = table.at("all");
    EXPECT_EQ(all.written_zeroed, 0);
    EXPECT_EQ(all.written_zeroed_alone, 0);
    for (const std::string& fault : all.faults) {
        ADD_FAILURE() << "a written page zeroed: " << fault;
    }
    // Print that tells two questions apart: each page finds its own. (Anchors,
    // an edge strip and a grid are much the same on every question: there a
    // page often aligns with both and is judged without a sample.)
    for (const char* layout : {"header", "stem", "box", "ruled", "underlines", "bleed"}) {
        const MatchTally& t = table.at(layout);
        EXPECT_GE(t.right * 10, t.pages * 8) << layout << ": " << t.right << " of " << t.pages;
    }
    // Over every layout, the wrong question is rare and blank pages are still caught.
    EXPECT_LE(all.wrong * 50, all.pages) << all.wrong << " of " << all.pages;
    EXPECT_GE(all.blank_zeroed * 10, all.blank_pages * 6) << all.blank_zeroed << " of " << all.blank_pages;
}

TEST(QuestionChoice, FiguresOnSeedsTheThresholdsWereNotChosenOn)
{
    const auto table = match_table({11, 12, 13});
    print_table(table, "seeds 11-13");
    EXPECT_EQ(table.at("all").written_zeroed, 0);
    EXPECT_EQ(table.at("all").written_zeroed_alone, 0);
    for (const std::string& fault : table.at("all").faults) {
        ADD_FAILURE() << "a written page zeroed: " << fault;
    }
}

TEST(QuestionChoice, APageOfAnotherSizeOrNoQuestionsChoosesNone)
{
    Session session;
    session.layout = Layout::box;
    const Generator generator(session);
    const QuestionSamples saved = {{"A", sample_of(generator)}};
    const QuestionMatch own = match_question(generator.page(9), saved);
    ASSERT_TRUE(own.chosen);
    EXPECT_EQ(*own.chosen, 0u);
    const cv::Mat smaller = generator.page(9)(cv::Rect(0, 0, 400, 300)).clone();
    EXPECT_FALSE(match_question(smaller, saved).chosen);
    EXPECT_EQ(match_question(smaller, saved).aligned, 0);
    EXPECT_FALSE(match_question(generator.page(9), {}).chosen);
    // The same question saved twice aligns twice: too many to choose.
    const QuestionSamples twice = {saved[0], {"A again", saved[0].sample}};
    const QuestionMatch both = match_question(generator.page(9), twice);
    EXPECT_FALSE(both.chosen);
    EXPECT_EQ(both.aligned, 2);
}

// Over 80 lines: one marking session through chosen, unchosen and changed questions.
TEST(QuestionChoice, TheWatchJudgesWithTheQuestionThePageChoseAndWithoutOneOtherwise)
{
    Session first;
    first.layout = Layout::underlines;
    first.seed = 41;
    Session second = first;
    second.layout = Layout::header;
    second.seed = 42;
    Session third = first;
    third.layout = Layout::stem;
    third.seed = 43;
    Session plain = first;
    plain.layout = Layout::plain;
    const Generator a(first);
    const Generator b(second);
    MonitorState state;
    state.QUESTION_SAMPLES.set(std::make_shared<const QuestionSamples>(
        QuestionSamples{{"第17题", sample_of(a)}, {"第18题", sample_of(b)}}));
    // A sample set by hand plays no part while the pages choose.
    state.BLANK_SAMPLE.set(sample_of(Generator(third)));
    WatchDecision decision(state, SHIPPED);
    std::vector<std::string> told;
    decision.question_changed = [&told](const std::string& text) { told.push_back(text); };
    const auto judge = [&](const cv::Mat& gray) {
        GrayFrame frame{gray.cols, gray.rows, std::vector<std::uint8_t>(gray.total())};
        std::copy(gray.datastart, gray.dataend, frame.pixels.begin());
        return decision.judge(frame);
    };

    struct Case {
        const char* name;
        const Generator* generator;  // null: plain paper
        bool written;
        const char* question;  // what the strip says
    };
    const Generator unsaved(third);
    const Generator paper(plain);
    const std::vector<Case> cases = {
        {"a blank page of the first question", &a, false, "题目: 第17题"},
        {"a blank page of the second", &b, false, "题目: 第18题"},
        {"a written page of the first", &a, true, "题目: 第17题"},
        {"a written page of the second", &b, true, "题目: 第18题"},
        {"a blank page of a question not saved", &unsaved, false, "题目: 没有对得上的已存题目（不用样本判断）"},
        {"plain paper", &paper, false, "题目: 没有对得上的已存题目（不用样本判断）"},
    };
    const Written answer{Answer::digit_seven, Ink::pencil, 14, false, 0};
    std::string previous;
    for (const Case& c : cases) {
        int blank = 0;
        for (int page = 10; page < 14; ++page) {
            told.clear();
            const PageVerdict verdict = judge(c.written ? c.generator->page(page, &answer) : c.generator->page(page));
            blank += verdict.blank ? 1 : 0;
            // Told once, when it changes: on the first page of a case that says something new.
            if (page == 10 && c.question != previous) {
                EXPECT_EQ(told, std::vector<std::string>{c.question}) << c.name;
            } else {
                EXPECT_TRUE(told.empty()) << c.name;
            }
            const bool chosen = std::string(c.question).find("第1") != std::string::npos;
            if (verdict.blank) {
                EXPECT_EQ(decision.judged_by(), chosen ? std::string(c.question).substr(8) : std::string()) << c.name;
            }
            // A page that chose no question is judged by the rule alone, not refused as another sheet.
            if (!chosen) {
                EXPECT_FALSE(verdict.sample_fits.has_value()) << c.name;
            }
        }
        previous = c.question;
        if (c.written || c.generator == &unsaved) {
            EXPECT_EQ(blank, 0) << c.name;
        } else {
            EXPECT_GE(blank, 3) << c.name;
        }
    }

    // The option off: the sample set by hand judges again, and the strip's line goes.
    state.QUESTION_SAMPLES.set(nullptr);
    told.clear();
    judge(unsaved.page(20));
    EXPECT_EQ(told, std::vector<std::string>{""});
}

// A page zoomed under a printed sample is said not to fit even where the rule
// alone sees its print as marks, so the status line can tell the teacher why
// blank pages stopped being zeroed; a written page of the question never is.
// (SAMPLE_MOVED_CORRELATION was set on seed 901; these are seeds 902-903.)
TEST(QuestionChoice, AZoomedPageIsSaidNotToFitAndAWrittenOneNever)
{
    std::map<std::string, int> misfit;
    std::map<std::string, int> pages;
    const std::vector<Written> answers = sparse_answers();
    for (Layout layout : all_layouts()) {
        if (layout == Layout::plain) {
            continue;  // a sample of plain paper aligns with nothing and refuses nothing
        }
        for (std::uint32_t seed : {902u, 903u}) {
            Session session;
            session.layout = layout;
            session.seed = seed;
            const Generator generator(session);
            MonitorState state;
            state.BLANK_SAMPLE.set(sample_of(generator));
            WatchDecision decision(state, SHIPPED);
            for (int p = 0; p < 4; ++p) {
                const Written& answer = answers[(static_cast<std::size_t>(p) * 53 + seed) % answers.size()];
                for (const double zoom : {1.0, 1.03, 1.05}) {
                    for (const bool written : {false, true}) {
                        Offset offset = generator.offset_of(30 + p);
                        offset.scale *= zoom;
                        const cv::Mat gray = generator.page(30 + p, offset, written ? &answer : nullptr);
                        GrayFrame frame{gray.cols, gray.rows, std::vector<std::uint8_t>(gray.total())};
                        std::copy(gray.datastart, gray.dataend, frame.pixels.begin());
                        const PageVerdict verdict = decision.judge(frame);
                        const std::string key = std::string(written ? "written" : "blank") + " at " +
                                                std::to_string(static_cast<int>(std::lround(zoom * 100))) + " %";
                        ++pages[key];
                        misfit[key] += verdict.sample_fits == std::optional<bool>(false) ? 1 : 0;
                        if (zoom == 1.0) {
                            EXPECT_NE(verdict.sample_fits, std::optional<bool>(false))
                                << layout_name(layout) << " seed " << seed << ": " << key << " page " << p;
                        } else {
                            EXPECT_FALSE(verdict.blank) << layout_name(layout) << ": " << key;
                        }
                    }
                }
            }
        }
    }
    for (const auto& [key, count] : pages) {
        std::printf("%-16s said not to fit: %d of %d\n", key.c_str(), misfit[key], count);
    }
    for (const char* key : {"blank at 103 %", "blank at 105 %", "written at 105 %"}) {
        EXPECT_GE(misfit[key] * 10, pages[key] * 7) << key;
    }
}
