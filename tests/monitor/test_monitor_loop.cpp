#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/monitor_loop.h"

using namespace blankwatch;

namespace {

// A small frame whose every pixel is `shade`: one shade stands for one page.
GrayFrame page(std::uint8_t shade)
{
    return GrayFrame{4, 3, std::vector<std::uint8_t>(12, shade)};
}

// The screen as a script: the n-th capture shows shows[n] (the last one stays).
// A fake clock advances only by the pauses. Every operation lands in one log, so
// order shows; hooks let a test act at a given moment.
class FakeIo : public MonitorIo {
public:
    std::vector<std::uint8_t> shows;
    std::vector<std::uint8_t> blank_shades;
    std::vector<std::string> events;
    double clock = 0.0;
    ScreenPoint pointer{100, 100};
    int captures = 0;
    std::function<void(int capture)> on_capture = [](int) {};
    std::function<void()> on_judge = [] {};
    std::function<void()> on_click = [] {};
    std::function<void()> on_sleep = [] {};

    void capture(const ScreenRegion& region, GrayFrame& frame) override
    {
        const std::uint8_t shade = shows.at(std::min<std::size_t>(static_cast<std::size_t>(captures), shows.size() - 1));
        events.push_back("capture " + to_string(region) + " " + std::to_string(shade));
        frame = page(shade);
        on_capture(captures++);
    }
    bool is_blank(const GrayFrame& frame) override
    {
        on_judge();
        return std::find(blank_shades.begin(), blank_shades.end(), frame.pixels.front()) != blank_shades.end();
    }
    void tone() override { events.push_back("tone"); }
    ScreenPoint pointer_position() override { return pointer; }
    void move_pointer(const ScreenPoint& point) override
    {
        events.push_back("move " + to_string(point));
        pointer = point;
    }
    void click(const ScreenPoint& point) override
    {
        events.push_back("click " + to_string(point));
        pointer = point;
        on_click();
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
};

// The window's side, in the same log as the desktop operations.
class FakeEvents : public MonitorEvents {
public:
    explicit FakeEvents(std::vector<std::string>& log) : log_(log) {}
    void counted(int blank_count, const GrayFrame&) override { log_.push_back("count " + std::to_string(blank_count)); }
    void notice(const std::string& text) override { log_.push_back("notice " + text); }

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

    // Runs the loop over `checks` checks of the scripted screen.
    void run(int checks)
    {
        const auto sleeps = std::make_shared<int>(0);
        const auto previous = io.on_sleep;
        io.on_sleep = [this, sleeps, checks, previous] {
            previous();
            if (++*sleeps >= checks) {
                state.monitoring = false;
            }
        };
        monitor_loop(state, settings, io, events);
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

TEST_F(MonitorLoop, SettledBlankPageIsCountedSoundedAndClickedOnceAndThePointerReturns)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    run(20);

    // Checks at 0, 0.25, ... : the page has stayed a full second at the fifth, whose
    // verdict is confirmed by one more capture right before the click.
    const std::vector<std::string> expected = {
        "count 1", "tone", "click (5, 6)", "move (100, 100)",
    };
    std::vector<std::string> acted;
    for (const std::string& e : io.events) {
        if (e.rfind("capture", 0) != 0 && e.rfind("sleep", 0) != 0) {
            acted.push_back(e);
        }
    }
    EXPECT_EQ(acted, expected);
    EXPECT_EQ(io.click_times(), std::vector<double>{1.0});
    EXPECT_EQ(io.count_of("capture (10, 20, 300, 400)"), 21);  // 20 checks and one confirmation
    EXPECT_EQ(state.blank_count, 1);
    EXPECT_EQ(io.pointer, (ScreenPoint{100, 100}));
}

struct SessionCase {
    const char* name;
    std::vector<std::uint8_t> shows;  // one entry a capture, every 0.25 s
    int zeros;
};

class MonitorSession : public MonitorLoop, public testing::WithParamInterface<SessionCase> {};

TEST_P(MonitorSession, ZerosOnlySettledBlankPagesOncePerPage)
{
    io.shows = GetParam().shows;
    io.blank_shades = {BLANK, OTHER_BLANK, PLACEHOLDER};
    run(static_cast<int>(io.shows.size()) + 8);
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
        SessionCase{"written_page", repeat(WRITTEN, 20), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorLoop, FrameThatChangesBeforeTheClickIsNeitherCountedNorClicked)
{
    // Judged blank at the fifth capture; the next page arrives before the click.
    io.shows = join({repeat(BLANK, 5), repeat(WRITTEN, 10)});
    io.blank_shades = {BLANK};
    run(14);
    EXPECT_EQ(io.count_of("count"), 0);
    EXPECT_EQ(io.count_of("tone"), 0);
    EXPECT_EQ(io.count_of("click"), 0);
    EXPECT_EQ(state.blank_count, 0);
}

TEST_F(MonitorLoop, UnsetPointCountsAndSoundsButNeverClicksAndSaysSo)
{
    state.ZERO_SCORE_POSITION.set(std::nullopt);
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    run(12);
    EXPECT_EQ(io.count_of("count 1"), 1);
    EXPECT_EQ(io.count_of("tone"), 1);
    EXPECT_EQ(io.count_of("click"), 0);
    EXPECT_EQ(io.count_of("move"), 0);
    EXPECT_EQ(io.count_of("notice " + unset_point_text()), 1);
}

TEST_F(MonitorLoop, PointerStaysWhereTheUserMovedItDuringTheClick)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    io.on_click = [this] { io.pointer = {300, 40}; };  // the user's own move
    run(8);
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
    run(20);
    // Nothing at 1.0 s; the page settles anew from the capture at 1.25 s on.
    EXPECT_EQ(io.click_times(), std::vector<double>{2.25});
    EXPECT_EQ(state.blank_count, 1);
}

TEST_F(MonitorLoop, ZeroedPageStillThereAfterAnOverlayIsNotZeroedAgain)
{
    io.shows = {BLANK};
    io.blank_shades = {BLANK};
    int sleeps = 0;
    // The user picks a new point after the zero; the page is still on screen.
    io.on_sleep = [&] {
        ++sleeps;
        if (sleeps == 8) {
            state.enter_overlay();
            state.ZERO_SCORE_POSITION.set(ScreenPoint{9, 9});
            state.leave_overlay();
        }
    };
    run(20);
    EXPECT_EQ(io.click_times(), std::vector<double>{1.0});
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
    run(10);
    EXPECT_EQ(io.count_of("capture (10, 20, 300, 400)"), 2);
    EXPECT_EQ(io.count_of("click (7, 8)"), 1);
    // The new region's frame settles from its own first capture at 0.5 s.
    EXPECT_EQ(io.click_times(), std::vector<double>{1.5});
}

TEST_F(MonitorLoop, ClearedFlagBeforeTheFirstCheckDoesNothing)
{
    state.monitoring = false;
    io.shows = {BLANK};
    monitor_loop(state, settings, io, events);
    EXPECT_TRUE(io.events.empty());
}

TEST_F(MonitorLoop, ZeroAndFractionalIntervalsReachThePauseUnrounded)
{
    for (const double interval : {0.0, 0.125}) {
        SCOPED_TRACE(interval);
        io.events.clear();
        state.monitoring = true;
        io.on_sleep = [] {};
        io.shows = {WRITTEN};
        settings.check_interval = interval;
        run(3);
        std::ostringstream expected;
        expected << "sleep " << interval;
        EXPECT_EQ(io.count_of(expected.str()), 3);
    }
}

TEST_F(MonitorLoop, InvalidIntervalEndsTheWorkerBeforeAnyCheck)
{
    for (const double interval : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}) {
        settings.check_interval = interval;
        io.shows = {BLANK};
        EXPECT_THROW(monitor_loop(state, settings, io, events), std::invalid_argument);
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
        {"click", [](FakeIo& fake) { fake.on_click = [] { throw std::runtime_error("click"); }; }, "click (5, 6)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        FakeIo fresh;
        FakeEvents fresh_events{fresh.events};
        fresh.shows = {BLANK};
        fresh.blank_shades = {BLANK};
        step.arm(fresh);
        state.monitoring = true;
        EXPECT_THROW(monitor_loop(state, settings, fresh, fresh_events), std::runtime_error);
        ASSERT_FALSE(fresh.events.empty());
        EXPECT_EQ(fresh.events.back(), step.last_event);
    }
}

TEST(SameFrame, AllowsACursorsWorthOfChangeAndNothingMore)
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
    EXPECT_TRUE(same_frame(white, with_changed(white, 1920 * 1080, FRAME_CHANGE_LEVEL)));
    EXPECT_FALSE(same_frame(white, with_changed(white, FRAME_CHANGE_PIXELS + 1, FRAME_CHANGE_LEVEL + 1)));
    EXPECT_TRUE(same_frame(small, with_changed(small, 5, 255)));
    EXPECT_FALSE(same_frame(small, with_changed(small, 6, 255)));
    EXPECT_FALSE(same_frame(white, GrayFrame{1920, 1079, std::vector<std::uint8_t>(1920 * 1079, 255)}));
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

// Every check sees one whole region and every click one whole point, while the UI
// thread keeps replacing them and finally stops the worker.
class ConsistencyIo : public MonitorIo {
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
    void click(const ScreenPoint& point) override
    {
        if (point.y != point.x * 2) {
            torn.fetch_add(1);
        }
    }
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
    std::thread worker([&] { monitor_loop(state, settings, io, events); });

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
