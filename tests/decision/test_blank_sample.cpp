// The blank sample on seeded printed crops: with a sample no written page is
// blank and nearly every blank page on a clean scan is; without one, or with
// one that does not fit, the decision is the rule's own; a page the sample
// can't be laid over is never made blank by it.
// Over 400 lines: the sample's strong cases and its figures share the printed pages set up here.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/banded_rule.h"
#include "decision/blank_sample.h"
#include "printed_pages.h"
#include "printed_table.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

const BlankRule SHIPPED{0.97, 12, 0.18};

void expect_no_false_zero(const std::map<std::string, Tally>& table)
{
    const Tally& all = table.at("all");
    EXPECT_EQ(all.written_with_sample, 0);
    for (const std::string& zero : all.false_zeros) {
        ADD_FAILURE() << "false zero with the sample: " << zero;
    }
    EXPECT_EQ(all.written_plain, 0);
}

}  // namespace

TEST(BlankSample, NoWrittenPageIsBlankAndNearlyEveryCleanBlankPageIs)
{
    TableOptions options;
    options.rule = SHIPPED;
    options.sessions = 2;
    // Two sessions of each layout share the sparse answers between them.
    options.written_pages = static_cast<int>(sparse_answers().size() + 1) / 2;
    const auto table = run_table(options);
    std::fputs(table_text(table).c_str(), stdout);
    expect_no_false_zero(table);
    const Tally& all = table.at("all");
    EXPECT_GE(all.blank_with_sample * 10, all.blank_pages * 9) << table_text(table);
    for (const auto& [layout, tally] : table) {
        // No printed layout defeats the sample, and without one printed pages stay unzeroed.
        // Barcodes cost the most: the gray of their thinnest bars varies from page to page as much
        // as a stroke pressed between them, and the stroke must win.
        EXPECT_GE(tally.blank_with_sample * 2, tally.blank_pages) << layout;
        if (layout != "plain" && layout != "all") {
            EXPECT_EQ(tally.blank_plain, 0) << layout;
        }
    }
    EXPECT_EQ(table.at("plain").blank_plain, table.at("plain").blank_pages);
    // Answers pressed onto dense print are counted apart above, because some of
    // those wholly over it still pass for print of their own darkness (the
    // README says which): at most 1 % of all pressed answers may. Each is a
    // zero for a written answer, so no gain in blank pages buys more of them.
    // Of those only across it or touching it, none.
    for (const std::string& hidden : all.hidden) {
        std::printf("hidden on print: %s\n", hidden.c_str());
    }
    EXPECT_LE(all.touching_with_sample * 100, all.touching_pages) << table_text(table);
    EXPECT_EQ(all.touching_with_sample - all.over_with_sample, 0) << table_text(table);
}

namespace {

double percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 100.0; }

}  // namespace

// The widened generator on seeds and settings none of the parameters were
// chosen on: every print, paper, scan and change of scan between the sample
// and the pages. No written page is blank anywhere (answers wholly over print
// of their own darkness counted apart, and printed); blank pages are caught as
// the goals ask, per setting and per layout; dusty pages are only reported.
TEST(BlankSample, HoldsAlongEveryAxisOfPrintAndScanOnHeldOutSeeds)
{
    TableOptions options;
    options.rule = SHIPPED;
    options.seed = HELD_OUT_SEED;
    options.sessions = 1;
    options.blank_pages = 5;
    options.written_pages = 7;
    options.tiny = true;
    options.small = true;
    const std::vector<Setting> settings = scan_settings();
    const auto tables = run_settings(options, settings, 4);
    std::map<std::string, Tally> by_layout;
    std::printf("%-18s %-16s %-12s %s\n", "setting", "blank caught", "zeroed", "hidden wholly over print");
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& setting = settings[i];
        SCOPED_TRACE(setting.name);
        const Tally& all = tables[i].at("all");
        std::printf("%-18s %3d/%-3d %5.1f%%   %d/%-8d %d/%d\n", setting.name.c_str(), all.blank_with_sample,
                    all.blank_pages, percent(all.blank_with_sample, all.blank_pages), all.written_with_sample,
                    all.written_pages, all.over_with_sample, all.over_pages);
        EXPECT_EQ(all.written_with_sample, 0);
        for (const std::string& zero : all.false_zeros) {
            ADD_FAILURE() << "false zero: " << zero;
        }
        // Across print or touching it, nothing is hidden.
        EXPECT_EQ(all.touching_with_sample - all.over_with_sample, 0);
        for (const std::string& hidden : all.hidden) {
            std::printf("  hidden on print: %s\n", hidden.c_str());
        }
        if (setting.dust) {
            continue;
        }
        for (const auto& [layout, tally] : tables[i]) {
            add(by_layout[layout], tally);
        }
        const bool change_of_scan = setting.change != ScanChange{};
        const double floor = setting.name == "as scanned" ? 90.0 : change_of_scan ? 85.0 : 80.0;
        EXPECT_GE(percent(all.blank_with_sample, all.blank_pages), floor) << table_text(tables[i]);
    }
    std::printf("per layout, every setting but the dusty ones:\n%s", table_text(by_layout).c_str());
    for (const auto& [layout, tally] : by_layout) {
        // A periodic essay grid is the one layout under 80 %: some crops of it
        // align a cell off, and the sample is refused for them.
        const double floor = layout == "grid" ? 60.0 : 80.0;
        EXPECT_GE(percent(tally.blank_with_sample, tally.blank_pages), floor) << layout;
    }
}

namespace {

struct StrongCase {
    const char* name;
    Layout layout;
    Written written;
    ScanChange change;
    double zoom = 1.0;
    // The same page without the answer is blank with the sample: the case is
    // not passed by refusing the sample.
    bool blank_twin = true;
};

}  // namespace

// The faults a sample made before, one a row: each on a few held-out seeds,
// the answer never zeroed, the blank page beside it caught.
TEST(BlankSample, StrongCasesOfInkOnOrBesidePrint)
{
    const StrongCase cases[] = {
        {"pencil minus along a ruled line", Layout::ruled, {Answer::minus, Ink::pencil, 12, false, 1}, {}},
        {"long pencil minus along a ruled line", Layout::ruled, {Answer::minus, Ink::pencil, 20, false, 1}, {}},
        {"pencil mark across printed digits, 15 levels lighter", Layout::header,
         {Answer::stroke, Ink::pencil, 10, false, 2}, {15, 1, 1, 0}},
        {"pencil 1 across printed digits, gamma 0.8", Layout::header, {Answer::digit_one, Ink::pencil, 12, true, 2},
         {0, 1, 0.8, 0}},
        {"lone dot of 4 px on a printed page", Layout::stem, {Answer::dot, Ink::black, 4, false, 0}, {}},
        {"lone blue dot of 5 px beside a ruled line", Layout::ruled, {Answer::dot, Ink::blue, 5, false, 0}, {}},
        {"lone dot of 4 px on plain paper", Layout::plain, {Answer::dot, Ink::black, 4, false, 0}, {}, 1.0, false},
        {"faint tick across an anchor square", Layout::anchors, {Answer::tick, Ink::pencil, 14, false, 2}, {}},
        {"faint small tick across an anchor square", Layout::anchors, {Answer::tick, Ink::pencil, 8, false, 2}, {}},
        {"pencil mark across printed digits at 3 % zoom", Layout::header, {Answer::stroke, Ink::pencil, 10, false, 2},
         {}, 1.03, false},
        {"pencil 1 across a box at 3 % zoom", Layout::box, {Answer::digit_one, Ink::pencil, 16, true, 2}, {}, 1.03,
         false},
    };
    BlankDetector detector(SHIPPED);
    for (const StrongCase& c : cases) {
        for (std::uint32_t seed = HELD_OUT_SEED; seed < HELD_OUT_SEED + 4; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            Session session;
            session.layout = c.layout;
            session.seed = seed * 7 + 3;
            session.width = 640;
            session.height = 400;
            Session scanned = session;
            scanned.change = c.change;
            const Generator sample_scan(session);
            const Generator generator(scanned);
            const BlankSample sample(sample_scan.page(0));
            const Offset offset{1.0, -0.5, c.zoom, 0.1};
            const cv::Mat written = generator.page(7, offset, &c.written);
            // The rule sees the answer on unprinted paper: it is an answer to find.
            ASSERT_FALSE(detector.is_blank(generator.page(7, offset, &c.written, false)));
            const cv::Mat before = written.clone();
            EXPECT_FALSE(is_blank_page(written, &sample, detector));
            // The page is the caller's: mapping its grays happens on a copy.
            EXPECT_EQ(cv::norm(written, before, cv::NORM_INF), 0.0);
            if (c.blank_twin) {
                EXPECT_TRUE(is_blank_page(generator.page(7, offset), &sample, detector));
            }
        }
    }
}

TEST(BlankSample, DustySpecksCostBlankPagesButNeverZeroAWrittenOne)
{
    TableOptions options;
    options.rule = SHIPPED;
    options.sessions = 1;
    options.written_pages = 60;
    options.dust = true;
    const auto kept = run_table(options);
    std::printf("dusty scans, specks kept (as shipped):\n%s", table_text(kept).c_str());
    expect_no_false_zero(kept);
    // Leaving specks that fit in 5 x 5 out would catch more dusty blank pages,
    // but it also takes pieces of the weakest answers: not done, only measured.
    options.params.drop_dust = true;
    const auto dropped = run_table(options);
    std::printf("dusty scans, specks left out (not shipped):\n%s", table_text(dropped).c_str());
    EXPECT_GE(dropped.at("all").blank_with_sample, kept.at("all").blank_with_sample);
}

TEST(BlankSample, WithoutASampleOrWithOneThatDoesNotFitTheDecisionIsTheRulesOwn)
{
    BlankDetector detector(SHIPPED);
    Session other;
    other.layout = Layout::ruled;
    other.width = 640;
    other.height = 400;
    const BlankSample small(Generator(other).page(0));
    for (Layout layout : all_layouts()) {
        Session session;
        session.layout = layout;
        session.seed = 77;
        const Generator generator(session);
        const Written tick{Answer::tick, Ink::pencil, 14, false, 0};
        for (const cv::Mat& gray : {generator.page(3), generator.page(4, &tick)}) {
            const bool rule = is_blank_measure(measure_page(gray, SHIPPED.mark_window), SHIPPED);
            EXPECT_EQ(is_blank_page(gray, nullptr, detector), rule) << layout_name(layout);
            EXPECT_EQ(is_blank_page(gray, &small, detector), rule) << layout_name(layout);
        }
    }
}

TEST(BlankSample, APageTheSampleDoesNotMatchIsNotBlank)
{
    BlankDetector detector(SHIPPED);
    for (Layout layout : {Layout::header, Layout::stem, Layout::box, Layout::ruled, Layout::grid,
                          Layout::underlines, Layout::anchors, Layout::edge}) {
        SCOPED_TRACE(layout_name(layout));
        Session session;
        session.layout = layout;
        session.seed = 5;
        const Generator generator(session);
        const BlankSample sample(generator.page(0));
        // The sample does fit its own question's blank pages.
        int own = 0;
        for (int p = 1; p <= 4; ++p) {
            own += is_blank_page(generator.page(p), &sample, detector) ? 1 : 0;
        }
        EXPECT_GE(own, 2);

        // A blank page of another question: other printed matter, or the same kind laid out otherwise.
        Session another = session;
        another.seed = 6;
        another.layout = layout == Layout::stem ? Layout::underlines : Layout::stem;
        const cv::Mat foreign = Generator(another).page(1);
        EXPECT_FALSE(is_blank_page(foreign, &sample, detector));
        if (layout != Layout::edge) {
            // (A strip alone is blank paper whichever question it comes from.)
            Session same_kind = session;
            same_kind.seed = 9;
            EXPECT_FALSE(is_blank_page(Generator(same_kind).page(1), &sample, detector));
        }

        // The same question's blank page, 40 px off: no crop is that far off.
        Offset far;
        far.dx = 40;
        const cv::Mat shifted = generator.page(2, far);
        EXPECT_FALSE(is_blank_page(shifted, &sample, detector));
        const SampleMeasure m = sample.measure(shifted, SHIPPED);
        if (m.alignment.plausible) {
            // Lines that run the way it moved look the same; whatever matched must be small.
            EXPECT_LT(std::hypot(m.alignment.sample_to_page(0, 2), m.alignment.sample_to_page(1, 2)), 30.0);
        }
        Offset down;
        down.dy = 40;
        EXPECT_FALSE(is_blank_page(generator.page(2, down), &sample, detector));
    }
}

TEST(BlankSample, TheAlignmentFindsTheOffsetOfAPage)
{
  for (Layout layout : {Layout::grid, Layout::box}) {
    SCOPED_TRACE(layout_name(layout));
    Session session;
    session.layout = layout;
    session.seed = 3;
    const Generator generator(session);
    const BlankSample sample(generator.page(0, Offset{}));
    for (const Offset& offset : {Offset{3, -2, 1.0, 0.0}, Offset{-1.5, 2.5, 1.008, 0.0}, Offset{0, 0, 1.0, 0.45},
                                 Offset{2, 2, 0.992, -0.4}}) {
        const SampleAlignment a = sample.align(generator.page(1, offset));
        ASSERT_TRUE(a.plausible);
        EXPECT_GT(a.correlation, 0.9);
        // Where the sample's corners land on the page, against where the page's drawing put them.
        const double cx = session.width / 2.0;
        const double cy = session.height / 2.0;
        const double turn = offset.degrees * CV_PI / 180.0;
        for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(session.width - 1, session.height - 1)}) {
            const cv::Point2d from = corner - cv::Point2d(cx, cy);
            const cv::Point2d expected(cx + offset.dx + offset.scale * (std::cos(turn) * from.x - std::sin(turn) * from.y),
                                       cy + offset.dy + offset.scale * (std::sin(turn) * from.x + std::cos(turn) * from.y));
            const cv::Matx23d& w = a.sample_to_page;
            const cv::Point2d found(w(0, 0) * corner.x + w(0, 1) * corner.y + w(0, 2),
                                    w(1, 0) * corner.x + w(1, 1) * corner.y + w(1, 2));
            EXPECT_LT(cv::norm(found - expected), 1.0) << "offset " << offset.dx << ", " << offset.dy << ", "
                                                        << offset.scale << ", " << offset.degrees;
        }
    }
  }
}

TEST(BlankSample, RefusesImagesItCannotUse)
{
    EXPECT_THROW(BlankSample(cv::Mat()), std::invalid_argument);
    EXPECT_THROW(BlankSample(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255))), std::invalid_argument);
    const BlankSample sample(cv::Mat(40, 60, CV_8UC1, cv::Scalar(240)));
    EXPECT_THROW(sample.measure(cv::Mat(40, 61, CV_8UC1, cv::Scalar(240)), SHIPPED), std::invalid_argument);
    // A plain sample takes nothing off: a page is judged as by the rule.
    cv::Mat page(40, 60, CV_8UC1, cv::Scalar(240));
    cv::line(page, {10, 10}, {30, 30}, cv::Scalar(20), 2);
    EXPECT_FALSE(sample.is_blank(page, SHIPPED));
    EXPECT_TRUE(sample.is_blank(cv::Mat(40, 60, CV_8UC1, cv::Scalar(240)), SHIPPED));
}

TEST(BlankSample, ASampleOfSeveralPagesTakesOnlyBlankPagesOfOneQuestion)
{
    Session session;
    session.layout = Layout::grid;
    session.seed = 21;
    session.width = 640;
    session.height = 400;
    const Generator generator(session);
    Session other = session;
    other.layout = Layout::stem;
    const cv::Mat foreign = Generator(other).page(1);
    const std::vector<cv::Mat> five{generator.page(0), generator.page(901), generator.page(902), generator.page(903),
                                    generator.page(904)};
    struct Refused {
        const char* what;
        std::vector<cv::Mat> grays;
    };
    const Refused refused[] = {
        {"none", {}},
        {"six", {five[0], five[1], five[2], five[3], five[4], five[0]}},
        {"sizes differ", {five[0], five[1](cv::Rect(0, 0, 600, 400)).clone()}},
        {"colour", {five[0], cv::Mat(400, 640, CV_8UC3, cv::Scalar::all(240))}},
    };
    for (const Refused& r : refused) {
        EXPECT_THROW(BlankSample{r.grays}, std::invalid_argument) << r.what;
    }
    const BlankSample sample(five);
    EXPECT_EQ(sample.pages(), 5);
    EXPECT_EQ(cv::norm(sample.gray(), five[0], cv::NORM_INF), 0.0);
    EXPECT_EQ(BlankSample(five[0]).pages(), 1);
    // Another question's page is left out, and the first alone is the sample.
    EXPECT_EQ(BlankSample(std::vector<cv::Mat>{five[0], foreign, five[1]}).pages(), 2);
    EXPECT_TRUE(sample.aligns(generator.page(7)));
    EXPECT_FALSE(sample.aligns(foreign));
    EXPECT_FALSE(sample.aligns(five[0](cv::Rect(0, 0, 600, 400)).clone()));
}

namespace {

// A page drawn at four times the size and shrunk, as a scanner averages: a
// dark strip along the left edge or a barcode, moved right by `shift` pixels,
// with an optional short vertical stroke of ink multiplied in at `stroke_x`.
cv::Mat pressed_page(bool barcode, double shift, int ink, double stroke_x, std::uint64_t noise_seed)
{
    const int k = 4;
    const cv::Size size(240, 160);
    cv::Mat big(size * k, CV_8UC1, cv::Scalar(235));
    const auto at = [&](double x) { return static_cast<int>(std::lround((x + shift) * k)); };
    if (barcode) {
        for (double x = 60; x < 180; x += 5) {
            cv::rectangle(big, cv::Point(at(x), 20 * k), cv::Point(at(x + 2) - 1, 60 * k - 1), cv::Scalar(30), cv::FILLED);
        }
    } else {
        cv::rectangle(big, cv::Point(0, 0), cv::Point(at(12) - 1, size.height * k - 1), cv::Scalar(60), cv::FILLED);
    }
    if (ink >= 0) {
        const cv::Rect stroke(at(stroke_x), (barcode ? 30 : 70) * k, 5, 16 * k);
        cv::Mat part = big(stroke);
        part.convertTo(part, CV_8U, ink / 255.0);
    }
    cv::Mat page;
    cv::resize(big, page, size, 0, 0, cv::INTER_AREA);
    cv::Mat noise(size, CV_32F);
    cv::RNG(noise_seed).fill(noise, cv::RNG::NORMAL, 0.0, 1.5);
    cv::Mat noisy;
    page.convertTo(noisy, CV_32F);
    noisy += noise;
    noisy.convertTo(page, CV_8U);
    return page;
}

}  // namespace

TEST(BlankSample, AStrokePressedAgainstPrintIsNotTakenForPrint)
{
    BlankDetector detector(SHIPPED);
    // The tests' shares on pages of the sample's own scan, where no grays need mapping.
    SampleParams put_back_alone;  // 20 levels below the print within a pixel
    put_back_alone.fit_levels = false;
    put_back_alone.wide_levels = -1;
    put_back_alone.stroke_levels = -1;
    put_back_alone.darker_levels = -1;
    SampleParams without_darkening;  // every test but the darkening one
    without_darkening.fit_levels = false;
    without_darkening.darker_levels = -1;
    int hidden = 0;
    int hidden_without_darkening = 0;
    int cases = 0;
    for (bool barcode : {true, false}) {
        const BlankSample sample(pressed_page(barcode, 0.0, -1, 0, 1));
        const BlankSample first(sample.gray(), put_back_alone);
        const BlankSample second(sample.gray(), without_darkening);
        // A 1.25 px stroke in the middle of a 3 px gap between bars; just inside
        // the strip's edge, or on the paper against it.
        const std::vector<double> places = barcode ? std::vector<double>{87.875} : std::vector<double>{10.0, 12.0};
        for (double stroke_x : places) {
            for (int ink : {20, 51, 130}) {  // black, blue ballpoint, pencil
                for (double shift : {0.25, -0.5}) {
                    SCOPED_TRACE(std::string(barcode ? "barcode" : "strip") + " at " + std::to_string(stroke_x) +
                                 " ink " + std::to_string(ink) + " shift " + std::to_string(shift));
                    const std::uint64_t seed = static_cast<std::uint64_t>(ink) * 7 + (shift > 0 ? 1 : 2);
                    // Without the stroke the page is blank with the sample.
                    EXPECT_TRUE(is_blank_page(pressed_page(barcode, shift, -1, 0, seed), &sample, detector));
                    const cv::Mat written = pressed_page(barcode, shift, ink, stroke_x, seed);
                    EXPECT_FALSE(detector.is_blank(written));
                    const bool zeroed = is_blank_page(written, &sample, detector);
                    const bool zeroed_first = first.is_blank(written, SHIPPED);
                    const bool zeroed_second = second.is_blank(written, SHIPPED);
                    if (barcode && ink == 51 && shift > 0) {
                        // Taken for print by the put-back alone; the wider test and the stroke test see it.
                        EXPECT_TRUE(zeroed_first);
                        EXPECT_FALSE(zeroed_second);
                    }
                    // Each test only adds ink: what one saw, the next sees too.
                    EXPECT_TRUE(zeroed_first || !zeroed_second);
                    EXPECT_TRUE(zeroed_second || !zeroed);
                    EXPECT_FALSE(zeroed);
                    ++cases;
                    hidden += zeroed ? 1 : 0;
                    hidden_without_darkening += zeroed_second ? 1 : 0;
                }
            }
        }
    }
    // Along the strip the print darkens the stroke's neighbourhood, so the rule
    // does not even mark it: only the darkening test sees those.
    EXPECT_GT(hidden_without_darkening, 0);
    std::printf("strokes pressed against print, hidden: %d of %d (without the darkening test: %d)\n", hidden, cases,
                hidden_without_darkening);
}

TEST(BlankSample, AStrokeEndingAgainstPrintIsSeenJustBeyondTheMask)
{
    // Seeded pages where a small pencil "1" runs into a scanner's strip or a
    // barcode: the part of it just outside the mask is still too near the print
    // for the rule to mark, and the rest alone stays under the window limit.
    struct Case {
        Layout layout;
        std::uint32_t session_seed;
        int width, height;
    };
    const Case cases[] = {{Layout::edge, 508, 800, 480}, {Layout::anchors, 294, 1000, 360}, {Layout::anchors, 495, 800, 480}};
    const Written answer = sparse_answers().at(192);
    ASSERT_EQ(written_name(answer), "1 12 px pencil hand across");
    BlankDetector detector(SHIPPED);
    SampleParams under_mask_only;
    under_mask_only.darker_reach = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(layout_name(c.layout) + " " + std::to_string(c.session_seed));
        Session session;
        session.layout = c.layout;
        session.seed = c.session_seed;
        session.width = c.width;
        session.height = c.height;
        const Generator generator(session);
        const cv::Mat page = generator.page(1192, &answer);
        ASSERT_TRUE(generator.touches_print());
        EXPECT_FALSE(generator.over_print());
        // The rule sees this answer on unprinted paper.
        EXPECT_FALSE(detector.is_blank(generator.unprinted(1192, &answer)));
        const BlankSample sample(generator.page(0));
        EXPECT_TRUE(BlankSample(sample.gray(), under_mask_only).is_blank(page, SHIPPED));
        EXPECT_FALSE(is_blank_page(page, &sample, detector));
    }
}
