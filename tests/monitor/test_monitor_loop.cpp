#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/run_values.h"
#include "monitor/monitor_loop.h"

using namespace blankwatch;

namespace {

// Records every desktop operation in order; hooks let a test act at a given moment
// (clear the flag, replace a value, fail).
class FakeIo : public MonitorIo {
public:
    std::vector<std::string> events;
    std::deque<bool> verdicts;  // one per check; "not blank" once used up
    std::function<void()> on_check = [] {};
    std::function<void()> on_tone = [] {};
    std::function<void()> on_click = [] {};
    std::function<void()> on_sleep = [] {};

    bool is_blank(const ScreenRegion& region) override
    {
        events.push_back("check " + to_string(region));
        on_check();
        if (verdicts.empty()) {
            return false;
        }
        const bool blank = verdicts.front();
        verdicts.pop_front();
        return blank;
    }
    void tone() override
    {
        events.push_back("tone");
        on_tone();
    }
    void click(const ScreenPoint& point) override
    {
        events.push_back("click " + to_string(point));
        on_click();
    }
    void sleep(double seconds) override
    {
        std::ostringstream text;
        text << "sleep " << seconds;
        events.push_back(text.str());
        on_sleep();
    }

    // The poster the window would pass: lands in the same log, so order shows.
    std::function<void(const std::string&)> poster()
    {
        return [this](const std::string& text) { events.push_back("post " + text); };
    }

    int count_of(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& e : events) {
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

// Stops the loop after the given number of pauses.
std::function<void()> stop_after_sleeps(MonitorState& state, int sleeps)
{
    auto seen = std::make_shared<int>(0);
    return [&state, seen, sleeps] {
        if (++*seen >= sleeps) {
            state.monitoring = false;
        }
    };
}

class MonitorLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        SCREEN_REGION.set({10, 20, 300, 400});
        ZERO_SCORE_POSITION.set({5, 6});
        CHECK_INTERVAL = 0.25;
        state.monitoring = true;
        state.blank_count = 0;
    }
    void TearDown() override
    {
        SCREEN_REGION.set({});
        ZERO_SCORE_POSITION.set({});
        CHECK_INTERVAL = 0.0;
    }

    MonitorState state;
    FakeIo io;
};

TEST_F(MonitorLoop, BlankPageIsCountedPostedSoundedAndClickedInThatOrderThenEveryCheckPauses)
{
    io.verdicts = {true, false, true};
    io.on_sleep = stop_after_sleeps(state, 3);

    monitor_loop(state, io, io.poster());

    const std::vector<std::string> expected = {
        "check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone", "click (5, 6)", "sleep 0.25",
        "check (10, 20, 300, 400)", "sleep 0.25",
        "check (10, 20, 300, 400)", "post 空白卷数量: 2", "tone", "click (5, 6)", "sleep 0.25",
    };
    EXPECT_EQ(io.events, expected);
    EXPECT_EQ(state.blank_count, 2);
}

TEST_F(MonitorLoop, PageThatStaysBlankIsHandledAgainAtEveryCheck)
{
    io.verdicts = {true, true, true};
    io.on_sleep = stop_after_sleeps(state, 3);

    monitor_loop(state, io, io.poster());

    EXPECT_EQ(io.count_of("check"), 3);
    EXPECT_EQ(io.count_of("tone"), 3);
    EXPECT_EQ(io.count_of("click (5, 6)"), 3);
    EXPECT_EQ(io.events.back(), "sleep 0.25");
    EXPECT_EQ(io.events[11], "post 空白卷数量: 3");
}

TEST_F(MonitorLoop, ClearedFlagBeforeTheFirstCheckDoesNothing)
{
    state.monitoring = false;
    io.verdicts = {true};

    monitor_loop(state, io, io.poster());

    EXPECT_TRUE(io.events.empty());
    EXPECT_EQ(state.blank_count, 0);
}

// The flag is looked at only between cycles: clearing it at any moment of a cycle
// lets that cycle finish (click and pause included) and prevents the next check.
TEST_F(MonitorLoop, FlagClearedDuringACycleEndsTheLoopOnlyAfterThatCyclesPause)
{
    const std::vector<std::string> whole_cycle = {
        "check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone", "click (5, 6)", "sleep 0.25",
    };
    const char* moments[] = {"check", "tone", "click", "sleep"};
    for (const std::string moment : moments) {
        SCOPED_TRACE("flag cleared during " + moment);
        MonitorState run_state;
        run_state.monitoring = true;
        FakeIo run_io;
        run_io.verdicts = {true, true};
        auto clear = [&run_state] { run_state.monitoring = false; };
        if (moment == "check") run_io.on_check = clear;
        if (moment == "tone") run_io.on_tone = clear;
        if (moment == "click") run_io.on_click = clear;
        if (moment == "sleep") run_io.on_sleep = clear;

        monitor_loop(run_state, run_io, run_io.poster());

        EXPECT_EQ(run_io.events, whole_cycle);
    }
}

TEST_F(MonitorLoop, RestartOnAResetStateCountsFromZero)
{
    io.verdicts = {true, true};
    io.on_sleep = stop_after_sleeps(state, 2);
    monitor_loop(state, io, io.poster());
    ASSERT_EQ(state.blank_count, 2);

    // What Start does before it creates the next worker.
    state.monitoring = true;
    state.blank_count = 0;
    FakeIo second;
    second.verdicts = {true};
    second.on_sleep = stop_after_sleeps(state, 1);
    monitor_loop(state, second, second.poster());

    EXPECT_EQ(second.events[1], "post 空白卷数量: 1");
    EXPECT_EQ(state.blank_count, 1);
}

TEST_F(MonitorLoop, ZeroIntervalChecksBackToBackWithAZeroPause)
{
    CHECK_INTERVAL = 0.0;
    io.on_sleep = stop_after_sleeps(state, 2);

    monitor_loop(state, io, io.poster());

    const std::vector<std::string> expected = {
        "check (10, 20, 300, 400)", "sleep 0", "check (10, 20, 300, 400)", "sleep 0"};
    EXPECT_EQ(io.events, expected);
}

TEST_F(MonitorLoop, FractionalIntervalReachesThePauseUnrounded)
{
    CHECK_INTERVAL = 0.125;
    io.on_sleep = stop_after_sleeps(state, 1);

    monitor_loop(state, io, io.poster());

    EXPECT_EQ(io.events.back(), "sleep 0.125");
}

// The pause rejects the interval, so the worker ends after its first check, with
// the count, tone and click already done when that page was blank.
TEST_F(MonitorLoop, InvalidIntervalEndsTheWorkerAfterItsFirstCheck)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double intervals[] = {-1.0, -0.001, nan, inf, -inf};
    for (const double interval : intervals) {
        for (const bool blank : {true, false}) {
            SCOPED_TRACE("interval " + std::to_string(interval) + (blank ? " blank" : " written"));
            CHECK_INTERVAL = interval;
            MonitorState run_state;
            run_state.monitoring = true;
            FakeIo run_io;
            run_io.verdicts = {blank, blank};

            std::string message;
            try {
                monitor_loop(run_state, run_io, run_io.poster());
            } catch (const std::invalid_argument& error) {
                message = error.what();
            }

            EXPECT_NE(message.find("检查间隔"), std::string::npos) << message;
            EXPECT_NE(message.find("CHECK_INTERVAL"), std::string::npos) << message;
            std::vector<std::string> expected = {"check (10, 20, 300, 400)"};
            if (blank) {
                expected.insert(expected.end(), {"post 空白卷数量: 1", "tone", "click (5, 6)"});
            }
            EXPECT_EQ(run_io.events, expected);
            EXPECT_EQ(run_state.blank_count, blank ? 1 : 0);
        }
    }
}

TEST_F(MonitorLoop, RegionAndPointReplacedBetweenChecksTakeEffectAtTheNextOne)
{
    io.verdicts = {true, true};
    int sleeps = 0;
    io.on_sleep = [&] {
        if (++sleeps == 1) {
            SCREEN_REGION.set({1, 2, 30, 40});
            ZERO_SCORE_POSITION.set({700, 800});
        } else {
            state.monitoring = false;
        }
    };

    monitor_loop(state, io, io.poster());

    const std::vector<std::string> expected = {
        "check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone", "click (5, 6)", "sleep 0.25",
        "check (1, 2, 30, 40)", "post 空白卷数量: 2", "tone", "click (700, 800)", "sleep 0.25",
    };
    EXPECT_EQ(io.events, expected);
}

// A point picked while a check runs is the one that check clicks.
TEST_F(MonitorLoop, PointIsReadAtTheMomentOfTheClick)
{
    io.verdicts = {true};
    io.on_tone = [] { ZERO_SCORE_POSITION.set({42, 43}); };
    io.on_sleep = stop_after_sleeps(state, 1);

    monitor_loop(state, io, io.poster());

    EXPECT_EQ(io.events[3], "click (42, 43)");
}

TEST_F(MonitorLoop, FailureOfAnyStepEndsTheWorkerThere)
{
    struct Case {
        const char* step;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"check", {"check (10, 20, 300, 400)"}},
        {"tone", {"check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone"}},
        {"click", {"check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone", "click (5, 6)"}},
        {"sleep",
         {"check (10, 20, 300, 400)", "post 空白卷数量: 1", "tone", "click (5, 6)", "sleep 0.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MonitorState run_state;
        run_state.monitoring = true;
        FakeIo run_io;
        run_io.verdicts = {true, true};
        const std::string step = c.step;
        auto fail = [step] { throw std::runtime_error("坏了: " + step); };
        if (step == "check") run_io.on_check = fail;
        if (step == "tone") run_io.on_tone = fail;
        if (step == "click") run_io.on_click = fail;
        if (step == "sleep") run_io.on_sleep = fail;

        try {
            monitor_loop(run_state, run_io, run_io.poster());
            ADD_FAILURE() << "monitor_loop returned instead of passing the failure on";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "坏了: " + step);
        }
        EXPECT_EQ(run_io.events, c.events);
    }
}

// The real pause: fractions honoured, invalid values refused before any sleep.
TEST(SleepSeconds, SleepsFractionsOfASecondAndRefusesInvalidIntervals)
{
    const auto start = std::chrono::steady_clock::now();
    sleep_seconds(0.05);
    const auto slept = std::chrono::steady_clock::now() - start;
    EXPECT_GE(slept, std::chrono::milliseconds(50));

    EXPECT_NO_THROW(sleep_seconds(0.0));
    EXPECT_NO_THROW(sleep_seconds(-0.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {-1.0, -1e-9, nan, inf, -inf}) {
        EXPECT_THROW(sleep_seconds(bad), std::invalid_argument) << bad;
    }
}

// ---- On a real worker thread, with the test playing the UI thread ----

// A pause that holds the worker until the UI side lets it go.
class GatedSleepIo : public MonitorIo {
public:
    bool is_blank(const ScreenRegion&) override
    {
        checks.fetch_add(1);
        return true;
    }
    void tone() override { tones.fetch_add(1); }
    void click(const ScreenPoint&) override { clicks.fetch_add(1); }
    void sleep(double) override
    {
        std::unique_lock lock(mutex);
        ++pauses_begun;
        changed.notify_all();
        changed.wait(lock, [this] { return pauses_released >= pauses_begun; });
    }

    void wait_until_pause_begins(int pause)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this, pause] { return pauses_begun >= pause; });
    }
    void release_pause()
    {
        std::lock_guard lock(mutex);
        ++pauses_released;
        changed.notify_all();
    }

    std::atomic<int> checks{0};
    std::atomic<int> tones{0};
    std::atomic<int> clicks{0};

private:
    std::mutex mutex;
    std::condition_variable changed;
    int pauses_begun = 0;
    int pauses_released = 0;
};

// Texts posted by the worker, drained by the "UI" thread.
class PostBox {
public:
    void post(const std::string& text)
    {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(texts, {});
    }

private:
    std::mutex mutex;
    std::vector<std::string> texts;
};

TEST_F(MonitorLoop, StopDuringAPauseOnARealThreadMakesNoFurtherCheck)
{
    GatedSleepIo gated;
    PostBox box;
    std::thread worker(
        [&] { monitor_loop(state, gated, [&box](const std::string& t) { box.post(t); }); });

    gated.wait_until_pause_begins(1);
    gated.release_pause();
    gated.wait_until_pause_begins(2);
    state.monitoring = false;  // Stop, pressed while the worker pauses
    gated.release_pause();
    worker.join();

    EXPECT_EQ(gated.checks.load(), 2);
    EXPECT_EQ(gated.tones.load(), 2);
    EXPECT_EQ(gated.clicks.load(), 2);
    EXPECT_EQ(state.blank_count, 2);  // read only after join, as the window would
    const std::vector<std::string> expected = {"空白卷数量: 1", "空白卷数量: 2"};
    EXPECT_EQ(box.take(), expected);
}

// Every check sees one whole region and every click one whole point, while the UI
// thread keeps replacing them and finally clears the flag.
class ConsistencyIo : public MonitorIo {
public:
    bool is_blank(const ScreenRegion& region) override
    {
        checks.fetch_add(1);
        // Replacements always have x == y and width == height == x + 1.
        if (region.y != region.x || region.width != region.x + 1 ||
            region.height != region.x + 1) {
            torn.fetch_add(1);
        }
        return region.x % 2 == 0;
    }
    void tone() override {}
    void click(const ScreenPoint& point) override
    {
        if (point.y != point.x * 2) {
            torn.fetch_add(1);
        }
    }
    void sleep(double seconds) override { sleep_seconds(seconds); }

    std::atomic<int> checks{0};
    std::atomic<int> torn{0};
};

TEST_F(MonitorLoop, WorkerThreadReadsWholeValuesWhileTheUiThreadReplacesThem)
{
    SCREEN_REGION.set({0, 0, 1, 1});
    ZERO_SCORE_POSITION.set({0, 0});
    CHECK_INTERVAL = 0.0005;
    ConsistencyIo real_thread_io;
    PostBox box;
    std::vector<std::string> shown;
    std::thread worker([&] {
        monitor_loop(state, real_thread_io, [&box](const std::string& t) { box.post(t); });
    });

    for (int i = 1; real_thread_io.checks.load() < 200; ++i) {
        SCREEN_REGION.set({i, i, i + 1, i + 1});
        ZERO_SCORE_POSITION.set({i, 2 * i});
        for (auto& text : box.take()) {
            shown.push_back(std::move(text));
        }
        std::this_thread::yield();
    }
    state.monitoring = false;
    worker.join();
    for (auto& text : box.take()) {
        shown.push_back(std::move(text));
    }

    EXPECT_EQ(real_thread_io.torn.load(), 0);
    ASSERT_EQ(static_cast<int>(shown.size()), state.blank_count);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i], blank_count_text(static_cast<int>(i) + 1));
    }
}

}  // namespace
