// The watch's verdict on frames that are no page of the question being
// marked: with a blank sample that carries print, a frame that does not align
// with it (a placeholder, a zoomed or scrolled page, another question) is never
// blank, whatever the rule alone would say; without one, only the texture
// tells a placeholder from a page.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "loading_frames.h"
#include "decision/blank_sample.h"
#include "decision/watch_decision.h"
#include "watch/monitor_state.h"
#include "printed_pages.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

const BlankRule SHIPPED{0.97, 12, 0.18};

GrayFrame frame_of(const cv::Mat& gray)
{
    GrayFrame frame{gray.cols, gray.rows, std::vector<std::uint8_t>(gray.total())};
    cv::Mat(gray.rows, gray.cols, CV_8UC1, frame.pixels.data()) += gray.clone();
    return frame;
}

}  // namespace

TEST(WatchDecision, SamplesOfPrintedSheetsCarryPrintAndPlainPaperNone)
{
    for (Layout layout : all_layouts()) {
        for (const bool dust : {false, true}) {
            Session session;
            session.layout = layout;
            session.seed = 301;
            session.dust = dust;
            const BlankSample sample(Generator(session).page(0));
            EXPECT_EQ(sample_carries_print(sample), layout != Layout::plain)
                << layout_name(layout) << (dust ? ", dusty" : "");
        }
    }
}

TEST(WatchDecision, WithAPrintedSampleAFrameThatDoesNotAlignIsNeverBlank)
{
    for (Layout layout : {Layout::header, Layout::ruled, Layout::box, Layout::grid}) {
        SCOPED_TRACE(layout_name(layout));
        Session session;
        session.layout = layout;
        session.seed = 311;
        const Generator generator(session);
        MonitorState state;
        state.BLANK_SAMPLE.set(std::make_shared<const BlankSample>(generator.page(0)));
        const cv::Size size(session.width, session.height);

        struct Case {
            std::string name;
            cv::Mat gray;
            bool fits;
        };
        Offset zoom3;
        zoom3.scale = 1.03;
        Offset zoom5;
        zoom5.scale = 1.05;
        Offset scrolled;
        scrolled.dy = -40;
        Session other = session;
        other.layout = layout == Layout::header ? Layout::stem : Layout::header;
        const std::vector<Case> cases = {
            {"white placeholder", loading_frames::placeholder(size, loading_frames::Placeholder::white, 1), false},
            {"light grey placeholder", loading_frames::placeholder(size, loading_frames::Placeholder::light_grey, 2),
             false},
            {"loading text", loading_frames::placeholder(size, loading_frames::Placeholder::loading_text, 3), false},
            {"unprinted blank scan", generator.unprinted(5, nullptr), false},
            {"scrolled by 40 px", generator.page(6, scrolled), false},
            {"zoomed by 3 %", generator.page(7, zoom3), false},
            {"zoomed by 5 %", generator.page(8, zoom5), false},
            {"another question's sheet", Generator(other).page(9), false},
        };
        for (const Case& c : cases) {
            if (layout == Layout::grid && c.name == "scrolled by 40 px") {
                continue;  // a grid scrolled by whole cells shows the same print where it was
            }
            WatchDecision decision(state, SHIPPED);
            const PageVerdict verdict = decision.judge(frame_of(c.gray));
            EXPECT_FALSE(verdict.blank) << c.name;
            EXPECT_NE(verdict.sample_fits, std::optional<bool>(true)) << c.name;
            // Where the rule alone finds nothing written, the misfit is what the status line must name.
            if (BlankDetector(SHIPPED).is_blank(c.gray)) {
                EXPECT_EQ(verdict.sample_fits, std::optional<bool>(false)) << c.name;
            }
        }
        // The question's own blank pages fit, and most are zeroed.
        WatchDecision decision(state, SHIPPED);
        int blank = 0;
        for (int p = 1; p <= 6; ++p) {
            const PageVerdict verdict = decision.judge(frame_of(generator.page(p)));
            EXPECT_EQ(verdict.sample_fits, std::optional<bool>(true)) << "page " << p;
            EXPECT_FALSE(verdict.flat) << "page " << p;
            blank += verdict.blank ? 1 : 0;
        }
        EXPECT_GE(blank, 4);
    }
}

TEST(WatchDecision, WithoutASampleOrWithPlainPaperAPlaceholderIsFlatAndTheScanIsNot)
{
    Session session;
    session.layout = Layout::plain;
    session.seed = 321;
    const Generator generator(session);
    const cv::Size size(session.width, session.height);
    for (const bool with_sample : {false, true}) {
        SCOPED_TRACE(with_sample ? "plain sample" : "no sample");
        MonitorState state;
        if (with_sample) {
            state.BLANK_SAMPLE.set(std::make_shared<const BlankSample>(generator.page(0)));
        }
        WatchDecision decision(state, SHIPPED);
        const PageVerdict white = decision.judge(frame_of(loading_frames::placeholder(size, loading_frames::Placeholder::white, 4)));
        EXPECT_TRUE(white.blank) << "nothing is written on it";
        EXPECT_TRUE(white.flat);
        EXPECT_EQ(white.paper_level, 255);
        EXPECT_FALSE(white.sample_fits.has_value());
        const PageVerdict scan = decision.judge(frame_of(generator.page(1)));
        EXPECT_TRUE(scan.blank);
        EXPECT_FALSE(scan.flat);
        EXPECT_FALSE(scan.sample_fits.has_value());
    }
}

TEST(WatchDecision, ThePageJudgedBeforeGreyedIsNoPage)
{
    Session session;
    session.layout = Layout::ruled;
    session.seed = 331;
    const Generator generator(session);
    MonitorState state;
    WatchDecision decision(state, SHIPPED);
    const cv::Mat blank = generator.page(1);
    EXPECT_FALSE(decision.judge(frame_of(blank)).faded_copy);
    const PageVerdict greyed = decision.judge(frame_of(loading_frames::greyed(blank, 0.5, 255)));
    EXPECT_TRUE(greyed.faded_copy);
    EXPECT_FALSE(greyed.blank);
    // The next scan of the sheet is a page again, and so is one after it.
    EXPECT_FALSE(decision.judge(frame_of(generator.page(2))).faded_copy);
    EXPECT_FALSE(decision.judge(frame_of(generator.page(3))).faded_copy);
}
