// Over 400 lines: every case of the worker drives the one scripted fake desktop defined here.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "watch/monitor_loop.h"

using namespace blankwatch;

namespace {

// A small frame whose every pixel is `shade`: one shade stands for one page.
GrayFrame page(std::uint8_t shade)
{
    return GrayFrame{4, 3, std::vector<std::uint8_t>(12, shade)};
}

// A blank scan of one paper stock: the same mean grey, its own sensor noise.
GrayFrame noisy_scan(unsigned seed, double sigma)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(240.0, sigma);
    // Large enough that a cursor's worth of pixels is allowed to change.
    GrayFrame frame{400, 300, std::vector<std::uint8_t>(400 * 300)};
    for (std::uint8_t& pixel : frame.pixels) {
        pixel = static_cast<std::uint8_t>(std::clamp(std::lround(noise(random)), 0L, 255L));
    }
    return frame;
}

bool same_pixels(const GrayFrame& a, const GrayFrame& b) { return a.width == b.width && a.pixels == b.pixels; }

// The screen as a timeline on a fake clock that advances only by the pauses:
// shows[n] is on screen from n * step seconds on (the last one stays). A shade
// listed in `frames` shows that frame instead of a flat page; the shades in
// `blank_shades` are judged blank. Every operation lands in one log, so order
// shows; hooks let a test act at a given moment.
class FakeIo : public DesktopIo, public PageDecision {
public:
    std::vector<std::uint8_t> shows;
    double step = 0.25;
    std::map<std::uint8_t, GrayFrame> frames;
    std::vector<std::uint8_t> blank_shades;
    // What else the decision sees in a shade: flat, faded, sample fit, paper.
    std::map<std::uint8_t, PageVerdict> looks;
    std::vector<std::string> events;
    double clock = 0.0;
    ScreenPoint pointer{100, 100};
    int captures = 0;
    int judged = 0;
    Covering cover;
    std::function<void(int capture)> on_capture = [](int) {};
    std::function<void()> on_judge = [] {};
    std::function<bool()> on_click = [] { return true; };  // whether the click was delivered
    std::function<void()> on_sleep = [] {};

    std::uint8_t shade_now() const
    {
        const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(clock / step + 1e-9)));
        return shows.at(std::min(index, shows.size() - 1));
    }
    void capture(const ScreenRegion& region, GrayFrame& frame) override
    {
        const std::uint8_t shade = shade_now();
        events.push_back("capture " + to_string(region) + " " + std::to_string(shade));
        const auto framed = frames.find(shade);
        frame = framed != frames.end() ? framed->second : page(shade);
        on_capture(captures++);
    }
    bool is_blank(const GrayFrame& frame) override
    {
        ++judged;
        on_judge();
        for (const std::uint8_t shade : blank_shades) {
            const auto framed = frames.find(shade);
            if (framed != frames.end() ? same_pixels(framed->second, frame) : frame.pixels.front() == shade) {
                return true;
            }
        }
        return false;
    }
    PageVerdict judge(const GrayFrame& frame) override
    {
        const bool blank = is_blank(frame);
        const auto look = looks.find(frame.pixels.front());
        PageVerdict verdict = look != looks.end() ? look->second : PageVerdict{};
        verdict.blank = blank;
        return verdict;
    }
    bool is_flat(const GrayFrame& frame) override
    {
        const auto look = looks.find(frame.pixels.front());
        return look != looks.end() && look->second.flat;
    }
    void tone() override { events.push_back("tone"); }
    ScreenPoint pointer_position() override { return pointer; }
    void move_pointer(const ScreenPoint& point) override
    {
        events.push_back("move " + to_string(point));
        pointer = point;
    }
    bool click(const ScreenPoint& point) override
    {
        events.push_back("click " + to_string(point));
        pointer = point;
        return on_click();
    }
    Covering covering(const WindowPlace& noted, const ScreenRegion& area, const std::vector<OwnWindow>&) override
    {
        events.push_back("windows " + std::to_string(noted.id) + " " + to_string(area));
        return cover;
    }
    double now() override { return clock; }
    void sleep(double seconds) override
    {
        std::ostringstream text;
        text << "sleep " << seconds;
        events.push_back(text.str());
        clock += seconds;
        on_sleep();
    }

    int count_of(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    // The clock reading at each click.
    std::vector<double> click_times() const
    {
        std::vector<double> times;
        double at = 0.0;
        for (const std::string& e : events) {
            if (e.rfind("sleep ", 0) == 0) {
                at += std::stod(e.substr(6));
            } else if (e.rfind("click ", 0) == 0) {
                times.push_back(at);
            }
        }
        return times;
    }
    // The pauses, in order.
    std::vector<double> sleeps() const
    {
        std::vector<double> all;
        for (const std::string& e : events) {
            if (e.rfind("sleep ", 0) == 0) {
                all.push_back(std::stod(e.substr(6)));
            }
        }
        return all;
    }
};

// The window's side, in the same log as the desktop operations.
class FakeEvents : public MonitorEvents {
public:
    explicit FakeEvents(std::vector<std::string>& log) : log_(log) {}
    void counted(int blank_count, const GrayFrame& judged) override
    {
        log_.push_back("count " + std::to_string(blank_count));
        judged_frames.push_back(judged);
    }
    void notice(const std::string& text) override { log_.push_back("notice " + text); }
    void status(const std::string& text) override { log_.push_back("status " + text); }
    std::vector<GrayFrame> judged_frames;

private:
    std::vector<std::string>& log_;
};

class MonitorLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.SCREEN_REGION.set({10, 20, 300, 400});
        state.ZERO_SCORE_POSITION.set(ScreenPoint{5, 6});
        settings.check_interval = 0.25;
        settings.settle_time = 1.0;
        state.monitoring = true;
    }

    // Runs the loop until the fake clock has reached `seconds`.
    void run_for(double seconds)
    {
        const auto previous = io.on_sleep;
        io.on_sleep = [this, seconds, previous] {
            previous();
            if (io.clock >= seconds - 1e-9) {
                state.monitoring = false;
            }
        };
        monitor_loop(state, settings, io, io, events);
        io.on_sleep = previous;
    }

    // The events other than captures, pauses and window checks.
    std::vector<std::string> acted() const
    {
        std::vector<std::string> kept;
        for (const std::string& e : io.events) {
            if (e.rfind("capture", 0) != 0 && e.rfind("sleep", 0) != 0 && e.rfind("windows", 0) != 0) {
                kept.push_back(e);
            }
        }
        return kept;
    }

    MonitorState state;
    WatchSettings settings;
    FakeIo io;
    FakeEvents events{io.events};
};

// Shades far enough apart to count as different frames.
constexpr std::uint8_t BLANK = 250;
constexpr std::uint8_t OTHER_BLANK = 220;  // another blank page: a different scan
constexpr std::uint8_t PLACEHOLDER = 190;  // the marking application's loading page
constexpr std::uint8_t WRITTEN = 120;

TEST_F(MonitorLoop, SettledBlankPageIsClickedThenCountedAndSoundedOnceAndThePointerReturns)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    run_for(5.0);

    // Watched every 50 ms from the first capture on; a full second later it is
    // judged, captured once more and clicked; counted and sounded once delivered.
    const std::vector<std::string> expected = {"click (5, 6)", "count 1", "tone", "move (100, 100)"};
    EXPECT_EQ(acted(), expected);
    ASSERT_EQ(io.click_times().size(), 1U);
    EXPECT_NEAR(io.click_times()[0], 1.0, 1e-6);
    EXPECT_EQ(state.blank_count, 1);
    EXPECT_EQ(io.pointer, (ScreenPoint{100, 100}));
    // Judged once for the whole time it stayed.
    EXPECT_EQ(io.judged, 1);
    // The frame handed on is the one judged.
    ASSERT_EQ(events.judged_frames.size(), 1U);
    EXPECT_TRUE(same_pixels(events.judged_frames[0], page(BLANK)));
}

TEST_F(MonitorLoop, SettlingFrameIsSampledEvery50msWhateverTheIntervalAndAStillPageAtTheInterval)
{
    struct Case {
        double interval;
        double idle;  // the pause once the frame is judged
    };
    for (const Case c : {Case{0.0, SETTLE_SAMPLE_INTERVAL}, Case{0.125, 0.125}, Case{1.0, 1.0}, Case{5.0, 5.0}}) {
        SCOPED_TRACE(c.interval);
        io.events.clear();
        io.clock = 0.0;
        io.judged = 0;
        state.monitoring = true;
        io.shows = {WRITTEN};
        settings.check_interval = c.interval;
        run_for(12.0);
        const std::vector<double> pauses = io.sleeps();
        // 20 samples over the settle time, then checks at the interval.
        ASSERT_GT(pauses.size(), 21U);
        for (std::size_t i = 0; i < 20; ++i) {
            EXPECT_NEAR(pauses[i], SETTLE_SAMPLE_INTERVAL, 1e-9) << i;
        }
        for (std::size_t i = 21; i < pauses.size(); ++i) {
            EXPECT_NEAR(pauses[i], c.idle, 1e-9) << i;
        }
        EXPECT_EQ(io.judged, 1);
    }
}

struct SessionCase {
    const char* name;
    std::vector<std::uint8_t> shows;  // one entry every `step` seconds
    int zeros;
    double step = 0.25;
    double interval = 0.25;
};

class MonitorSession : public MonitorLoop, public testing::WithParamInterface<SessionCase> {};

TEST_P(MonitorSession, ZerosOnlySettledBlankPagesOncePerPage)
{
    io.shows = GetParam().shows;
    io.step = GetParam().step;
    settings.check_interval = GetParam().interval;
    io.blank_shades = {BLANK, OTHER_BLANK, PLACEHOLDER};
    run_for(static_cast<double>(io.shows.size()) * io.step + 3.0);
    EXPECT_EQ(io.count_of("click"), GetParam().zeros);
    EXPECT_EQ(state.blank_count, GetParam().zeros);
    EXPECT_EQ(io.count_of("tone"), GetParam().zeros);
}

std::vector<std::uint8_t> repeat(std::uint8_t shade, int captures) { return std::vector<std::uint8_t>(captures, shade); }

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<std::uint8_t> times(const std::vector<std::uint8_t>& part, int count)
{
    std::vector<std::uint8_t> all;
    for (int i = 0; i < count; ++i) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorSession,
    testing::Values(
        // A frame that changes at every capture never settles, blank or not.
        SessionCase{"changing_frames", {BLANK, OTHER_BLANK, BLANK, OTHER_BLANK, BLANK, OTHER_BLANK, BLANK, OTHER_BLANK,
                                        BLANK, OTHER_BLANK, WRITTEN},
                    0},
        // A loading placeholder shorter than the settle time, then a written page.
        SessionCase{"short_placeholder", join({repeat(WRITTEN, 4), repeat(PLACEHOLDER, 3), repeat(WRITTEN, 12)}), 0},
        // The zeroed page stays on screen for a confirmation step: still one zero.
        SessionCase{"page_that_stays", repeat(BLANK, 30), 1},
        // Two different blank pages in a row get one zero each.
        SessionCase{"two_blank_pages", join({repeat(BLANK, 8), repeat(OTHER_BLANK, 8)}), 2},
        // The same scan again after something else was shown counts as a new page.
        SessionCase{"same_scan_after_a_change", join({repeat(BLANK, 8), repeat(WRITTEN, 2), repeat(BLANK, 8)}), 2},
        SessionCase{"written_page", repeat(WRITTEN, 20), 0},
        // Pages flip every second, each after a 0.4 s blank-looking placeholder,
        // checked once a second: the placeholder never stays a full second.
        SessionCase{"flips_after_placeholders_at_interval_1",
                    times(join({repeat(PLACEHOLDER, 4), repeat(WRITTEN, 6)}), 12), 0, 0.1, 1.0},
        // Three blank-looking frames in turn, 100 ms each: none ever settles.
        SessionCase{"three_frames_every_100ms_at_interval_1",
                    join({times({BLANK, OTHER_BLANK, PLACEHOLDER}, 60), repeat(WRITTEN, 1)}), 0, 0.1, 1.0},
        // A written page shown for 100 ms between two stretches of 0.8 s of one blank
        // scan: seen, so neither stretch has stayed the settle time.
        SessionCase{"written_flash_during_settling",
                    join({repeat(BLANK, 8), repeat(WRITTEN, 1), repeat(BLANK, 8), repeat(WRITTEN, 1)}), 0, 0.1, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Frames that are no page, or a page only on evidence, in sessions of 250 ms a capture.
namespace looks {
constexpr std::uint8_t WHITE = 200;           // flat white, nothing written
constexpr std::uint8_t FLAT_BLANK = 230;      // a blank page smoothed flat by JPEG, paper 236
constexpr std::uint8_t FLAT_BLANK_2 = 231;
constexpr std::uint8_t OTHER_PAPER = 233;     // flat and blank, on paper 250
constexpr std::uint8_t FLAT_W1 = 100;         // written pages of that flat paper
constexpr std::uint8_t FLAT_W2 = 101;
constexpr std::uint8_t FLAT_W3 = 102;
constexpr std::uint8_t FLAT_W4 = 103;
constexpr std::uint8_t FLAT_W5 = 104;
constexpr std::uint8_t FADED = 180;           // the page before, greyed
constexpr std::uint8_t MISFIT = 170;          // does not align with the printed sample
constexpr std::uint8_t MISFIT_2 = 171;
constexpr std::uint8_t FITS_WRITTEN = 160;
constexpr std::uint8_t FITS_BLANK = 161;
}  // namespace looks

struct HeldCase {
    const char* name;
    std::vector<std::uint8_t> shows;
    int zeros;
    std::vector<std::string> statuses;  // every status sent, in order
};

class HeldFrames : public MonitorLoop, public testing::WithParamInterface<HeldCase> {};

TEST_P(HeldFrames, ZeroOnlyPagesAndSayWhyTheRestGetNone)
{
    using namespace looks;
    const auto look = [](bool flat, int paper) {
        PageVerdict v;
        v.flat = flat;
        v.paper_level = paper;
        return v;
    };
    io.looks[WHITE] = look(true, 255);
    io.looks[OTHER_PAPER] = look(true, 250);
    for (const std::uint8_t shade : {FLAT_BLANK, FLAT_BLANK_2, FLAT_W1, FLAT_W2, FLAT_W3, FLAT_W4, FLAT_W5}) {
        io.looks[shade] = look(true, 236);
    }
    io.looks[FADED].faded_copy = true;
    io.looks[MISFIT].sample_fits = false;
    io.looks[MISFIT_2].sample_fits = false;
    io.looks[FITS_WRITTEN].sample_fits = true;
    io.looks[FITS_BLANK].sample_fits = true;
    io.blank_shades = {BLANK, WHITE, FLAT_BLANK, FLAT_BLANK_2, OTHER_PAPER, FADED, MISFIT, MISFIT_2, FITS_BLANK};
    io.shows = GetParam().shows;
    run_for(static_cast<double>(io.shows.size()) * io.step + 2.0);
    EXPECT_EQ(io.count_of("click"), GetParam().zeros);
    EXPECT_EQ(state.blank_count, GetParam().zeros);
    std::vector<std::string> statuses;
    for (const std::string& e : io.events) {
        if (e.rfind("status", 0) == 0) {
            statuses.push_back(e.size() > 7 ? e.substr(7) : std::string());
        }
    }
    EXPECT_EQ(statuses, GetParam().statuses);
}

const std::string FLAT = flat_frame_text();
const std::string FADED_TEXT = faded_frame_text();
const std::string MISFIT_TEXT = sample_misfit_text();

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFrames,
    testing::Values(
        // Scans with texture; a white placeholder of 2 s between pages settles but is
        // no page, and the status names it while it shows.
        HeldCase{"placeholders_between_textured_pages",
                 join({repeat(WRITTEN, 8), repeat(looks::WHITE, 8), repeat(WRITTEN, 8),
                       repeat(looks::WHITE, 10), repeat(BLANK, 8), repeat(looks::WHITE, 6),
                       repeat(WRITTEN, 6)}),
                 1, {FLAT, "", FLAT, "", FLAT, ""}},
        // Flat pages with writing that replace each other at once: after three, a
        // flat blank page on their paper is this system's blank page, and so is the next.
        HeldCase{"flat_scans_swapped_at_once",
                 join({repeat(looks::FLAT_W1, 6), repeat(looks::FLAT_W2, 6), repeat(looks::FLAT_W3, 6),
                       repeat(looks::FLAT_W4, 6), repeat(looks::FLAT_BLANK, 8), repeat(looks::FLAT_W5, 6),
                       repeat(looks::FLAT_BLANK_2, 8)}),
                 2, {}},
        // Flat pages each after a slow white placeholder that settles: none came at
        // once, so the flat blank page may be one more placeholder.
        HeldCase{"flat_scans_each_after_a_slow_placeholder",
                 join({repeat(looks::FLAT_W1, 6), repeat(looks::WHITE, 8), repeat(looks::FLAT_W2, 6),
                       repeat(looks::WHITE, 8), repeat(looks::FLAT_W3, 6), repeat(looks::WHITE, 8),
                       repeat(looks::FLAT_W4, 6), repeat(looks::WHITE, 8), repeat(looks::FLAT_BLANK, 8),
                       repeat(looks::FLAT_W1, 4)}),
                 0, {FLAT, "", FLAT, "", FLAT, "", FLAT, "", FLAT, ""}},
        // Too few such pages yet: the flat blank page is held, and said so.
        HeldCase{"flat_blank_page_before_the_evidence",
                 join({repeat(looks::FLAT_W1, 6), repeat(looks::FLAT_W2, 6), repeat(looks::FLAT_W3, 6),
                       repeat(looks::FLAT_BLANK, 8), repeat(looks::FLAT_W4, 4)}),
                 0, {FLAT, ""}},
        // A flat frame shown half a second between pages: the system shows loading
        // frames, and a slow one would settle; no flat page is zeroed after that.
        HeldCase{"flat_scans_with_a_short_loading_frame",
                 join({repeat(looks::FLAT_W1, 6), repeat(looks::WHITE, 2), repeat(looks::FLAT_W2, 6),
                       repeat(looks::FLAT_W3, 6), repeat(looks::FLAT_W4, 6), repeat(looks::FLAT_W5, 6),
                       repeat(looks::FLAT_BLANK, 8), repeat(looks::FLAT_W1, 4)}),
                 0, {FLAT, ""}},
        // A page with scan texture settled: this system's pages are textured, and a
        // flat frame is none of them.
        HeldCase{"flat_blank_after_a_textured_page",
                 join({repeat(WRITTEN, 6), repeat(looks::FLAT_W1, 6), repeat(looks::FLAT_W2, 6),
                       repeat(looks::FLAT_W3, 6), repeat(looks::FLAT_W4, 6), repeat(looks::FLAT_BLANK, 8),
                       repeat(looks::FLAT_W5, 4)}),
                 0, {FLAT, ""}},
        // Flat and blank, but not on the paper the flat pages showed.
        HeldCase{"flat_frame_on_other_paper",
                 join({repeat(looks::FLAT_W1, 6), repeat(looks::FLAT_W2, 6), repeat(looks::FLAT_W3, 6),
                       repeat(looks::FLAT_W4, 6), repeat(looks::OTHER_PAPER, 8), repeat(looks::FLAT_W5, 4)}),
                 0, {FLAT, ""}},
        // The page before, greyed while the next loads: no page, whatever the rule says.
        HeldCase{"greyed_page_before",
                 join({repeat(BLANK, 6), repeat(looks::FADED, 8), repeat(WRITTEN, 6)}), 1, {FADED_TEXT, ""}},
        // Frames that do not align with the printed sample are never zeroed; the
        // status stays until a page aligns again.
        HeldCase{"frames_that_do_not_fit_the_sample",
                 join({repeat(looks::FITS_WRITTEN, 6), repeat(looks::MISFIT, 8), repeat(looks::MISFIT_2, 8),
                       repeat(looks::FITS_BLANK, 8), repeat(looks::FITS_WRITTEN, 4)}),
                 1, {MISFIT_TEXT, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorLoop, LookAlikeBlankScansSwappedDirectlyGetAZeroEach)
{
    // Scans of one paper stock with noise of sigma 0.5 and 1: pixel for pixel different pages.
    for (const double sigma : {0.5, 1.0}) {
        SCOPED_TRACE(sigma);
        FakeIo fresh;
        FakeEvents fresh_events{fresh.events};
        state.monitoring = true;
        state.blank_count = 0;
        state.last_zeroed.set(nullptr);
        for (std::uint8_t scan = 1; scan <= 5; ++scan) {
            fresh.frames[scan] = noisy_scan(scan, sigma);
            fresh.blank_shades.push_back(scan);
            EXPECT_FALSE(scan > 1 && same_frame(fresh.frames[scan], fresh.frames[scan - 1]));
        }
        fresh.shows = {1, 2, 3, 4, 5};
        fresh.step = 2.0;
        fresh.on_sleep = [&] {
            if (fresh.clock >= 12.0) {
                state.monitoring = false;
            }
        };
        monitor_loop(state, settings, fresh, fresh, fresh_events);
        EXPECT_EQ(fresh.count_of("click"), 5);
        EXPECT_EQ(state.blank_count, 5);
    }
}

TEST_F(MonitorLoop, BlinkingCursorOverAZeroedPageIsNoNewPage)
{
    GrayFrame cursor = noisy_scan(7, 1.0);
    io.frames[1] = cursor;
    // A text cursor 2 px wide and 28 tall, as at scale 2: 56 pixels.
    for (int y = 40; y < 68; ++y) {
        for (int x = 30; x < 32; ++x) {
            cursor.pixels[static_cast<std::size_t>(y * cursor.width + x)] = 0;
        }
    }
    io.frames[2] = cursor;
    io.blank_shades = {1, 2};
    io.shows = times({1, 2}, 20);
    io.step = 0.5;
    run_for(20.0);
    EXPECT_EQ(io.count_of("click"), 1);
    EXPECT_EQ(io.judged, 1);
}

TEST_F(MonitorLoop, FrameThatChangesBeforeTheClickIsNeitherCountedNorClicked)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    // The next page arrives while the settled one is judged.
    io.on_judge = [this] { io.shows = {WRITTEN}; };
    run_for(3.0);
    EXPECT_EQ(io.count_of("count"), 0);
    EXPECT_EQ(io.count_of("tone"), 0);
    EXPECT_EQ(io.count_of("click"), 0);
    EXPECT_EQ(state.blank_count, 0);
}

TEST_F(MonitorLoop, UnsetPointNeitherCountsNorClicksSaysSoOnceAndThePickedPointGetsTheZero)
{
    state.ZERO_SCORE_POSITION.set(std::nullopt);
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    io.on_sleep = [this] {
        if (io.clock >= 4.0 && !state.ZERO_SCORE_POSITION.get()) {
            state.ZERO_SCORE_POSITION.set(ScreenPoint{7, 8});
        }
    };
    run_for(8.0);
    EXPECT_EQ(io.count_of("notice " + unset_point_text()), 1);
    EXPECT_EQ(io.count_of("count 1"), 1);
    EXPECT_EQ(io.count_of("tone"), 1);
    EXPECT_EQ(io.count_of("click (7, 8)"), 1);
    ASSERT_EQ(io.click_times().size(), 1U);
    EXPECT_GE(io.click_times()[0], 4.0);
}

TEST_F(MonitorLoop, ClickTheHandMovedAwayIsNotCountedAndIsTriedAgainWhileThePageStays)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    int clicks = 0;
    // The first four clicks find the pointer moved; the fifth is delivered.
    io.on_click = [&] {
        io.pointer = {300, 40};
        return ++clicks >= 5;
    };
    run_for(6.0);
    EXPECT_EQ(io.count_of("click (5, 6)"), 5);
    EXPECT_EQ(io.count_of("count"), 1);
    EXPECT_EQ(io.count_of("tone"), 1);
    EXPECT_EQ(state.blank_count, 1);
    // Said after the third failed try, cleared by the zero.
    std::vector<std::string> statuses;
    for (const std::string& e : io.events) {
        if (e.rfind("status", 0) == 0) {
            statuses.push_back(e);
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"status " + mouse_kept_moving_text(), "status "}));
    // Retried at the check interval, not in a burst.
    const std::vector<double> at = io.click_times();
    EXPECT_NEAR(at[1] - at[0], settings.check_interval, 1e-6);
}

TEST_F(MonitorLoop, CoveredFrameOrPointIsNeverClickedAndTheStatusNamesWhatCoversIt)
{
    struct Case {
        const char* name;
        bool point;  // the point's window is the noted one; else the region's
        Covering cover;
        std::string text;
    };
    const Case cases[] = {
        {"other_window_over_region", false, {Covering::Kind::other_window, {}}, "框选区域被其他窗口遮住"},
        {"control_window_over_region", false, {Covering::Kind::own_window, "本程序的控制窗口"},
         "框选区域被本程序的控制窗口遮住，请把它移开"},
        {"region_window_closed", false, {Covering::Kind::gone, {}}, region_window_gone_text()},
        {"region_window_moved", false, {Covering::Kind::moved, {}}, region_window_moved_text()},
        {"point_window_moved", true, {Covering::Kind::moved, {}}, point_window_moved_text()},
        {"other_window_over_point", true, {Covering::Kind::other_window, {}}, "0分位置被其他窗口遮住"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo fresh;
        FakeEvents fresh_events{fresh.events};
        state.monitoring = true;
        state.blank_count = 0;
        state.last_zeroed.set(nullptr);
        state.region_window.set(c.point ? NotedWindow{} : NotedWindow{WindowPlace{42, {0, 0, 800, 600}}});
        state.point_window.set(c.point ? NotedWindow{WindowPlace{43, {0, 0, 800, 600}}} : NotedWindow{});
        fresh.shows = {BLANK};
        fresh.blank_shades = {BLANK};
        fresh.cover = c.cover;
        fresh.on_sleep = [&] {
            if (fresh.clock >= 4.0) {
                fresh.cover = {};  // moved away
            }
            if (fresh.clock >= 8.0) {
                state.monitoring = false;
            }
        };
        monitor_loop(state, settings, fresh, fresh, fresh_events);
        std::vector<std::string> statuses;
        for (const std::string& e : fresh.events) {
            if (e.rfind("status", 0) == 0) {
                statuses.push_back(e);
            }
        }
        EXPECT_EQ(statuses, (std::vector<std::string>{"status " + c.text, "status "}));
        ASSERT_EQ(fresh.click_times().size(), 1U);
        EXPECT_GE(fresh.click_times()[0], 4.0);
        EXPECT_EQ(state.blank_count, 1);
        const std::string looked = c.point ? "windows 43 (5, 6, 1, 1)" : "windows 42 (10, 20, 300, 400)";
        EXPECT_GT(fresh.count_of(looked), 0);
    }
}

TEST_F(MonitorLoop, StopAndStartOverTheZeroedFrameDoNotZeroItAgain)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK, OTHER_BLANK};
    run_for(3.0);
    EXPECT_EQ(io.count_of("click"), 1);
    // Start again: the same frame still shows.
    state.monitoring = true;
    state.blank_count = 0;
    run_for(6.0);
    EXPECT_EQ(io.count_of("click"), 1);
    // A new page after that is zeroed as usual.
    io.shows = {OTHER_BLANK};
    state.monitoring = true;
    run_for(9.0);
    EXPECT_EQ(io.count_of("click"), 2);
    // And the first page, back after another run over something else, is a new page.
    io.shows = {BLANK};
    state.monitoring = true;
    run_for(12.0);
    EXPECT_EQ(io.count_of("click"), 3);
    // Zeroed, then another page seen before Stop: the zeroed one back at Start (or one
    // pixel for pixel like it) is a new page, not the one remembered.
    io.shows = {WRITTEN};
    state.monitoring = true;
    run_for(14.0);
    io.shows = {BLANK};
    state.monitoring = true;
    run_for(17.0);
    EXPECT_EQ(io.count_of("click"), 4);
}

TEST_F(MonitorLoop, PointerStaysWhereTheUserMovedItAfterTheClick)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    // Delivered at the point; the user's own move follows at once.
    io.on_click = [this] {
        io.pointer = {300, 40};
        return true;
    };
    run_for(2.0);
    EXPECT_EQ(io.count_of("click"), 1);
    EXPECT_EQ(io.count_of("move"), 0);
    EXPECT_EQ(io.pointer, (ScreenPoint{300, 40}));
}

TEST_F(MonitorLoop, OverlayOpenedDuringACheckHoldsTheClickBackAndTheFrameMustSettleAgain)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    int judged = 0;
    // The user opens the re-select overlay while the settled page is being judged
    // and closes it before the pause ends.
    io.on_judge = [&] {
        if (++judged == 1) {
            state.enter_overlay();
        }
    };
    io.on_sleep = [&] {
        if (state.overlay_open()) {
            state.leave_overlay();
        }
    };
    run_for(5.0);
    // Nothing at 1.0 s; the page settles anew from the next check at 1.25 s on.
    ASSERT_EQ(io.click_times().size(), 1U);
    EXPECT_NEAR(io.click_times()[0], 2.25, 1e-6);
    EXPECT_EQ(state.blank_count, 1);
    EXPECT_EQ(io.judged, 1);
}

TEST_F(MonitorLoop, APauseDuringTheSettleHoldsTheZeroBackAndTheRunGoesOnAfterIt)
{
    // Paused while the blank page settles (at 0.5 s) and resumed 1.5 s later: no
    // capture or click meanwhile, the page settles anew after the pause, and the
    // count goes on from where it was.
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    state.blank_count = 3;
    std::vector<double> paused_captures;
    io.on_capture = [&](int) {
        if (state.paused()) {
            paused_captures.push_back(io.clock);
        }
    };
    io.on_sleep = [&] {
        if (io.clock >= 0.5 - 1e-9 && io.clock < 2.0 && !state.paused()) {
            state.set_paused(true);
            // The time a paused teacher takes; the worker must not look meanwhile.
            EXPECT_FALSE(state.desktop_turn());
            io.clock += 1.5;
            io.events.push_back("sleep 1.5");
            state.set_paused(false);
        }
    };
    run_for(6.0);
    EXPECT_TRUE(paused_captures.empty());
    ASSERT_EQ(io.click_times().size(), 1U);
    // Resumed at 2.0 s: the page settles from that check on, for the whole second.
    EXPECT_NEAR(io.click_times()[0], 3.0, 1e-6);
    EXPECT_EQ(state.blank_count, 4);
}

TEST_F(MonitorLoop, ZeroedPageStillThereAfterAnOverlayIsNotZeroedAgain)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    bool picked = false;
    // The user picks a new point after the zero; the page is still on screen.
    io.on_sleep = [&] {
        if (io.clock >= 2.0 && !picked) {
            picked = true;
            state.enter_overlay();
            state.ZERO_SCORE_POSITION.set(ScreenPoint{9, 9});
            state.leave_overlay();
        }
    };
    run_for(6.0);
    ASSERT_EQ(io.click_times().size(), 1U);
    EXPECT_NEAR(io.click_times()[0], 1.0, 1e-6);
    EXPECT_EQ(state.blank_count, 1);
}

TEST_F(MonitorLoop, RegionAndPointReplacedDuringARunTakeEffectAtTheNextCheckAndClick)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    io.on_capture = [this](int capture) {
        if (capture == 1) {
            state.SCREEN_REGION.set({1, 2, 3, 4});
        }
        if (capture == 6) {
            state.ZERO_SCORE_POSITION.set(ScreenPoint{7, 8});  // picked while the page settles
        }
    };
    run_for(3.0);
    EXPECT_EQ(io.count_of("capture (10, 20, 300, 400)"), 2);
    EXPECT_EQ(io.count_of("click (7, 8)"), 1);
    // The new region's frame settles from its own first capture at 0.1 s.
    ASSERT_EQ(io.click_times().size(), 1U);
    EXPECT_NEAR(io.click_times()[0], 1.1, 1e-6);
}

TEST_F(MonitorLoop, ClearedFlagBeforeTheFirstCheckDoesNothing)
{
    state.monitoring = false;
    io.shows = {BLANK};
    monitor_loop(state, settings, io, io, events);
    EXPECT_TRUE(io.events.empty());
}

TEST_F(MonitorLoop, InvalidIntervalEndsTheWorkerBeforeAnyCheck)
{
    for (const double interval : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}) {
        settings.check_interval = interval;
        io.shows = {BLANK};
        EXPECT_THROW(monitor_loop(state, settings, io, io, events), std::invalid_argument);
        EXPECT_TRUE(io.events.empty());
    }
}

TEST_F(MonitorLoop, FailureOfAnyStepEndsTheWorkerThere)
{
    struct Step {
        const char* name;
        std::function<void(FakeIo&)> arm;
        const char* last_event;
    };
    const Step steps[] = {
        {"capture", [](FakeIo& fake) { fake.on_capture = [](int) { throw std::runtime_error("capture"); }; },
         "capture (10, 20, 300, 400) 250"},
        {"click", [](FakeIo& fake) { fake.on_click = []() -> bool { throw std::runtime_error("click"); }; },
         "click (5, 6)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        FakeIo fresh;
        FakeEvents fresh_events{fresh.events};
        fresh.shows = {BLANK};
        fresh.blank_shades = {BLANK};
        step.arm(fresh);
        state.monitoring = true;
        EXPECT_THROW(monitor_loop(state, settings, fresh, fresh, fresh_events), std::runtime_error);
        ASSERT_FALSE(fresh.events.empty());
        EXPECT_EQ(fresh.events.back(), step.last_event);
    }
}

TEST(SameFrame, AllowsACursorsWorthOfChangedPixelsAndNothingMore)
{
    // 1920 x 1080 allows the full FRAME_CHANGE_PIXELS; a small region one pixel in a thousand.
    const GrayFrame white{1920, 1080, std::vector<std::uint8_t>(1920 * 1080, 255)};
    const GrayFrame small{100, 50, std::vector<std::uint8_t>(5000, 255)};
    const auto with_changed = [](const GrayFrame& base, int pixels, int level) {
        GrayFrame frame = base;
        for (int i = 0; i < pixels; ++i) {
            frame.pixels[static_cast<std::size_t>(i) * 7919 % frame.pixels.size()] = static_cast<std::uint8_t>(255 - level);
        }
        return frame;
    };
    EXPECT_TRUE(same_frame(white, white));
    EXPECT_TRUE(same_frame(white, with_changed(white, FRAME_CHANGE_PIXELS, 255)));
    EXPECT_FALSE(same_frame(white, with_changed(white, FRAME_CHANGE_PIXELS + 1, 255)));
    // A change of one grey level counts like any other.
    EXPECT_TRUE(same_frame(white, with_changed(white, FRAME_CHANGE_PIXELS, 1)));
    EXPECT_FALSE(same_frame(white, with_changed(white, FRAME_CHANGE_PIXELS + 1, 1)));
    EXPECT_FALSE(same_frame(white, with_changed(white, 1920 * 1080, 1)));
    EXPECT_TRUE(same_frame(small, with_changed(small, 5, 255)));
    EXPECT_FALSE(same_frame(small, with_changed(small, 6, 255)));
    EXPECT_FALSE(same_frame(white, GrayFrame{1920, 1079, std::vector<std::uint8_t>(1920 * 1079, 255)}));
    // Two scans of one stock that differ only by noise of sigma 0.5 or more.
    for (const double sigma : {0.5, 1.0, 2.0}) {
        EXPECT_FALSE(same_frame(noisy_scan(1, sigma), noisy_scan(2, sigma))) << sigma;
    }
}

TEST(MonitorState, StopCutsALongPauseShort)
{
    MonitorState state;
    state.monitoring = true;
    std::atomic<bool> finished{false};
    bool still_monitoring = true;
    std::thread worker([&] {
        still_monitoring = state.pause(3600.0);
        finished = true;
    });
    state.stop();
    worker.join();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(still_monitoring);
    EXPECT_FALSE(state.monitoring.load());
}

TEST(MonitorState, OverlayWaitsForADesktopActionInProgressAndKeepsTheWorkerOff)
{
    MonitorState state;
    state.monitoring = true;
    std::atomic<bool> entered{false};
    std::thread ui;
    {
        const MonitorState::DesktopTurn turn = state.desktop_turn();
        ASSERT_TRUE(turn);
        ui = std::thread([&] {
            state.enter_overlay();
            entered = true;
        });
        // The UI thread can't have the desktop while this turn lasts.
        EXPECT_FALSE(entered.load());
    }
    ui.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(state.desktop_turn());

    std::atomic<bool> resumed{false};
    std::thread worker([&] {
        resumed = state.wait_while_overlay_open();
    });
    state.leave_overlay();
    worker.join();
    EXPECT_TRUE(resumed.load());
    EXPECT_TRUE(state.desktop_turn());
}

TEST(MonitorState, APauseAndAnOverlayEachKeepTheWorkerOffUntilBothHaveEnded)
{
    // Either order of ending: the worker waits until neither holds.
    for (const bool pause_ends_first : {true, false}) {
        SCOPED_TRACE(pause_ends_first ? "pause ends first" : "overlay ends first");
        MonitorState state;
        state.monitoring = true;
        const unsigned before = state.overlay_generation();
        state.set_paused(true);
        EXPECT_NE(state.overlay_generation(), before) << "what was seen before the pause must settle anew";
        state.enter_overlay();
        std::atomic<bool> resumed{false};
        std::thread worker([&] { resumed = state.wait_while_overlay_open(); });
        if (pause_ends_first) {
            state.set_paused(false);
        } else {
            state.leave_overlay();
        }
        EXPECT_FALSE(state.desktop_turn());
        EXPECT_FALSE(resumed.load());
        if (pause_ends_first) {
            state.leave_overlay();
        } else {
            state.set_paused(false);
        }
        worker.join();
        EXPECT_TRUE(resumed.load());
        EXPECT_TRUE(state.desktop_turn());
    }
    // Stop ends the wait of a paused worker.
    MonitorState state;
    state.monitoring = true;
    state.set_paused(true);
    std::atomic<bool> resumed{true};
    std::thread worker([&] { resumed = state.wait_while_overlay_open(); });
    state.stop();
    worker.join();
    EXPECT_FALSE(resumed.load());
}

// Every check sees one whole region and every click one whole point, while the UI
// thread keeps replacing them and finally stops the worker.
class ConsistencyIo : public DesktopIo, public PageDecision {
public:
    void capture(const ScreenRegion& region, GrayFrame& frame) override
    {
        checks.fetch_add(1);
        // Replacements always have x == y and width == height == x + 1.
        if (region.y != region.x || region.width != region.x + 1 || region.height != region.x + 1) {
            torn.fetch_add(1);
        }
        frame = page(BLANK);
    }
    bool is_blank(const GrayFrame&) override { return true; }
    void tone() override {}
    ScreenPoint pointer_position() override { return {0, 0}; }
    void move_pointer(const ScreenPoint&) override {}
    bool click(const ScreenPoint& point) override
    {
        if (point.y != point.x * 2) {
            torn.fetch_add(1);
        }
        return true;
    }
    Covering covering(const WindowPlace&, const ScreenRegion&, const std::vector<OwnWindow>&) override { return {}; }
    double now() override { return static_cast<double>(checks.load()); }
    void sleep(double) override { std::this_thread::yield(); }

    std::atomic<int> checks{0};
    std::atomic<int> torn{0};
};

class CountingEvents : public MonitorEvents {
public:
    void counted(int blank_count, const GrayFrame&) override { last.store(blank_count); }
    void notice(const std::string&) override {}
    std::atomic<int> last{0};
};

TEST(MonitorLoopThreads, WorkerThreadReadsWholeValuesWhileTheUiThreadReplacesThem)
{
    MonitorState state;
    state.SCREEN_REGION.set({0, 0, 1, 1});
    state.ZERO_SCORE_POSITION.set(ScreenPoint{0, 0});
    state.monitoring = true;
    WatchSettings settings;
    settings.settle_time = 0.0;
    ConsistencyIo io;
    CountingEvents events;
    std::thread worker([&] { monitor_loop(state, settings, io, io, events); });

    for (int i = 1; io.checks.load() < 200; ++i) {
        state.SCREEN_REGION.set({i, i, i + 1, i + 1});
        state.ZERO_SCORE_POSITION.set(ScreenPoint{i, 2 * i});
        std::this_thread::yield();
    }
    state.stop();
    worker.join();

    EXPECT_EQ(io.torn.load(), 0);
    EXPECT_EQ(events.last.load(), state.blank_count);
}

}  // namespace
