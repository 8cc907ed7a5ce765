// Over 400 lines: the loop and what it carries between checks are file-local and read in the loop's order.
#include "watch/monitor_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/process.h"
#include "watch/screen_check.h"

namespace blankwatch {

namespace {

// held: judged, but no page (a placeholder, the page before greyed, not the sample's sheet).
enum class Verdict { unjudged, written, blank, held };

// What the worker remembers of the region between checks.
struct RegionWatch {
    bool known = false;
    ScreenRegion region;
    // The frame the region has shown since `since`; shared with the state's
    // zeroed frame once it has had its zero, and then never written to.
    std::shared_ptr<GrayFrame> shown = std::make_shared<GrayFrame>();
    double since = 0.0;
    double last_seen = 0.0;  // the last capture that showed it
    // Judged once per frame, when it has settled: the decision may be costly.
    Verdict verdict = Verdict::unjudged;
    // `shown` has had its zero: it is not counted again until another frame comes.
    bool zeroed = false;
    // Zero clicks on `shown` that the user's hand moved away from the point.
    int moved_clicks = 0;
    bool unset_point_said = false;

    // Takes a new capture in; returns whether it continues what was shown before.
    bool take(const ScreenRegion& captured_region, GrayFrame& frame, double now)
    {
        if (continues(captured_region, frame)) {
            last_seen = now;
            return true;
        }
        known = true;
        region = captured_region;
        keep(frame);
        since = now;
        last_seen = now;
        verdict = Verdict::unjudged;
        zeroed = false;
        moved_clicks = 0;
        unset_point_said = false;
        return false;
    }

    bool continues(const ScreenRegion& captured_region, const GrayFrame& frame) const
    {
        return known && captured_region == region && same_frame(frame, *shown);
    }

    // Makes `frame` the one shown, and `frame` a buffer to capture into.
    void keep(GrayFrame& frame)
    {
        if (shown.use_count() > 1) {
            shown = std::make_shared<GrayFrame>();  // the zeroed frame keeps its pixels
        }
        std::swap(*shown, frame);
    }

    // What the region showed while an overlay hid it is unknown: the frame must
    // settle anew, but a page already zeroed stays zeroed if it is still there.
    void settle_again(double now) { since = now; }
};

// The status line as the worker last sent it: a covered frame or point comes
// before a hand that kept moving the mouse, that before a blank sample that
// does not fit, and that before why the frame shown is no page.
class StatusLine {
public:
    explicit StatusLine(MonitorEvents& events) : events_(events) {}

    void sample(std::string text)
    {
        sample_ = std::move(text);
        update();
    }
    void frame(std::string text)
    {
        frame_ = std::move(text);
        update();
    }

    void cover(std::string text)
    {
        cover_ = std::move(text);
        update();
    }
    void moving(std::string text)
    {
        moving_ = std::move(text);
        update();
    }

private:
    void update()
    {
        const std::string& text = !cover_.empty()    ? cover_
                                  : !moving_.empty() ? moving_
                                  : !sample_.empty() ? sample_
                                                     : frame_;
        if (text != shown_) {
            shown_ = text;
            events_.status(text);
        }
    }

    MonitorEvents& events_;
    std::string cover_;
    std::string moving_;
    std::string sample_;
    std::string frame_;
    std::string shown_;
};

std::string covering_text(const Covering& covering, bool region)
{
    switch (covering.kind) {
    case Covering::Kind::clear:
        return {};
    case Covering::Kind::gone:
        return region ? region_window_gone_text() : point_window_gone_text();
    case Covering::Kind::moved:
        return region ? region_window_moved_text() : point_window_moved_text();
    case Covering::Kind::other_window:
        return region ? region_covered_text({}) : point_covered_text({});
    case Covering::Kind::own_window:
        return region ? region_covered_text(covering.own_name) : point_covered_text(covering.own_name);
    }
    return {};
}

// Empty when the windows noted at framing and picking still lie on top of the
// whole region and of the point; else what the status line says.
std::string what_covers(MonitorState& state, DesktopIo& io, const ScreenRegion& region)
{
    const std::vector<OwnWindow> ours = state.own_windows();
    if (const NotedWindow window = state.region_window.get()) {
        if (std::string text = covering_text(io.covering(*window, region, ours), true); !text.empty()) {
            return text;
        }
    }
    const std::optional<ScreenPoint> point = state.ZERO_SCORE_POSITION.get();
    if (const NotedWindow window = state.point_window.get(); window && point) {
        return covering_text(io.covering(*window, ScreenRegion{point->x, point->y, 1, 1}, ours), false);
    }
    return {};
}

// Clicks the zero for the settled frame judged blank, and counts and sounds it
// once the click was delivered at the point; only while the noted windows lie on
// top, the region still shows the frame right before the click, and no overlay
// has opened since.
void zero_page(MonitorState& state, DesktopIo& io, MonitorEvents& events, RegionWatch& watch, GrayFrame& confirm,
               unsigned overlays_seen, StatusLine& status)
{
    const MonitorState::DesktopTurn turn = state.desktop_turn();
    if (!turn || state.overlay_generation() != overlays_seen) {
        return;
    }
    std::string covered = what_covers(state, io, watch.region);
    const bool clear = covered.empty();
    status.cover(std::move(covered));
    if (!clear) {
        return;
    }
    // Read only now, so a point picked during this check is the one clicked.
    const std::optional<ScreenPoint> point = state.ZERO_SCORE_POSITION.get();
    if (!point) {
        if (!watch.unset_point_said) {
            events.notice(unset_point_text());
            watch.unset_point_said = true;
        }
        return;
    }
    const ScreenPoint before = io.pointer_position();
    io.capture(watch.region, confirm);
    if (!same_frame(confirm, *watch.shown)) {
        return;
    }
    if (!io.click(*point)) {
        // The hand moved the pointer: the page may have had no click at all. It
        // stays unzeroed and the next check tries again while it is still shown.
        if (++watch.moved_clicks >= MOVED_CLICKS_SHOWN) {
            status.moving(mouse_kept_moving_text());
        }
        return;
    }
    watch.zeroed = true;
    state.last_zeroed.set(std::make_shared<const ZeroedFrame>(ZeroedFrame{watch.region, watch.shown}));
    ++state.blank_count;
    events.counted(state.blank_count, *watch.shown);
    io.tone();
    status.moving({});
    // The user's pointer goes back, unless they have moved it since.
    if (before != *point && io.pointer_position() == *point) {
        io.move_pointer(before);
    }
}

// What the run has shown of this marking system's pages: whether a flat frame
// judged blank may be its blank page.
class FlatPages {
public:
    // A frame settled and was judged; `after_written_page` tells whether it came
    // within PAGE_SWAP_MOST of a written page leaving.
    void judged(const PageVerdict& verdict, bool page, bool after_written_page)
    {
        if (!page) {
            return;
        }
        if (!verdict.flat) {
            textured_seen_ = true;
            return;
        }
        if (verdict.blank || !after_written_page) {
            return;
        }
        if (pages_ > 0 && std::abs(verdict.paper_level - paper_level_) > FLAT_PAPER_LEVELS) {
            pages_ = 0;  // another paper: start again from this one
        }
        paper_level_ = verdict.paper_level;
        ++pages_;
    }
    void loading_frame_seen() { loading_seen_ = true; }

    bool allows(const PageVerdict& verdict) const
    {
        return !textured_seen_ && !loading_seen_ && pages_ >= FLAT_EVIDENCE_PAGES &&
               std::abs(verdict.paper_level - paper_level_) <= FLAT_PAPER_LEVELS;
    }

private:
    bool textured_seen_ = false;
    bool loading_seen_ = false;
    int pages_ = 0;
    int paper_level_ = 0;
};

// Whether a frame the previous worker zeroed is still what the region shows.
bool zeroed_before(const MonitorState& state, const RegionWatch& watch)
{
    const std::shared_ptr<const ZeroedFrame> last = state.last_zeroed.get();
    return last && last->region == watch.region && same_frame(*last->frame, *watch.shown);
}

}  // namespace

std::string unset_point_text()
{
    return "发现空白卷，但还没有设置0分位置，所以没有点击：请先点击“0分位置”按钮选择0分按钮的位置。";
}

void check_pause_seconds(double seconds)
{
    if (std::isfinite(seconds) && seconds >= 0.0) {
        return;
    }
    std::ostringstream value;
    value << seconds;
    throw std::invalid_argument("检查间隔 CHECK_INTERVAL 无效: " + value.str() +
                                "，必须是不小于 0 的有限秒数，监控已停止");
}

std::string region_covered_text(const std::string& own_name)
{
    if (own_name.empty()) {
        return "框选区域被其他窗口遮住";
    }
    return "框选区域被" + own_name + "遮住，请把它移开";
}

std::string point_covered_text(const std::string& own_name)
{
    if (own_name.empty()) {
        return "0分位置被其他窗口遮住";
    }
    return "0分位置被" + own_name + "遮住，请把它移开";
}

std::string region_window_gone_text()
{
    return "框选时显示试卷的窗口已经关闭或移走：请点击“重新框选区域”重新框选";
}

std::string point_window_gone_text()
{
    return "0分按钮所在的窗口已经关闭或移走：请点击“0分位置”重新选择";
}

std::string region_window_moved_text()
{
    return "框选时显示试卷的窗口移动了位置或改变了大小，框选区域里已不是原来的画面，所以不给0分：请点击“重新框选区域”重新框选";
}

std::string point_window_moved_text()
{
    return "0分按钮所在的窗口移动了位置或改变了大小，0分按钮可能已不在原处，所以不给0分：请点击“0分位置”重新选择";
}

std::string mouse_kept_moving_text()
{
    return "点击0分位置时鼠标一直在移动，这一页还没有给0分：请暂时不要移动鼠标";
}

std::string flat_frame_text()
{
    return "画面没有扫描纸张的纹理（加载中的占位画面、模糊的预览图？）：不给0分";
}

std::string faded_frame_text()
{
    return "画面是上一页变淡的样子（下一页还在加载？）：不给0分";
}

std::string sample_misfit_text()
{
    return "空白样本和当前画面对不上（缩放、滚动或换了题目？）：这些页不给0分";
}

// Over 80 lines: one check in the order it acts (capture, settle, judge, covers, zero); its state lives above.
void monitor_loop(MonitorState& state, const WatchSettings& settings, DesktopIo& io, PageDecision& decision,
                  MonitorEvents& events)
{
    check_pause_seconds(settings.check_interval);
    // Between checks of a frame already judged; never faster than needed to see a
    // 100 ms frame, which bounds the work of an interval of 0 on a still page.
    const double idle_pause = std::max(settings.check_interval, SETTLE_SAMPLE_INTERVAL);
    const double cover_pause = std::max(settings.check_interval, COVER_CHECK_INTERVAL);
    RegionWatch watch;
    GrayFrame current;  // also the capture the verdict is made on
    GrayFrame confirm;  // the capture right before a click; given back once the page is zeroed
    StatusLine status(events);
    unsigned overlays_seen = state.overlay_generation();
    bool hidden = false;
    FlatPages flat_pages;
    // When the last frame judged a written page was last seen; -inf: none yet.
    double written_left = -std::numeric_limits<double>::infinity();
    double next_cover_check = -std::numeric_limits<double>::infinity();

    // Takes a capture in; whether it continues the frame shown before.
    const auto see = [&](const ScreenRegion& region, GrayFrame& frame, double now) {
        const bool first = !watch.known;
        if (watch.known && !watch.continues(region, frame)) {
            // The frame shown leaves.
            if (watch.verdict == Verdict::written) {
                written_left = watch.last_seen;
            } else if (watch.verdict == Verdict::unjudged && watch.last_seen - watch.since >= LOADING_SHOWN &&
                       decision.is_flat(*watch.shown)) {
                // Shown long enough to be looked at, gone before it settled, and flat: a loading frame.
                flat_pages.loading_frame_seen();
            }
        }
        const bool continued = watch.take(region, frame, now);
        if (!continued) {
            status.frame({});
            status.moving({});
            watch.zeroed = first && zeroed_before(state, watch);
            // Another frame shows: the one zeroed has gone, and a page just like it
            // that comes later is a new page.
            if (!watch.zeroed) {
                state.last_zeroed.set(nullptr);
            }
        }
        return continued;
    };
    // The settled frame's verdict, made on a capture of its own; false, and
    // still unjudged, when an overlay holds the desktop or that capture shows
    // another frame, which then settles anew.
    const auto judge = [&] {
        MonitorState::DesktopTurn turn = state.desktop_turn();
        if (!turn) {
            return false;
        }
        const PageVerdict verdict = judge_screen(watch.region, io, std::move(turn), decision, current);
        if (!same_frame(current, *watch.shown)) {
            see(watch.region, current, io.now());
            return false;
        }
        // What was judged is what a zero hands on.
        watch.keep(current);
        if (verdict.sample_fits.has_value()) {
            status.sample(*verdict.sample_fits ? std::string() : sample_misfit_text());
        } else if (!verdict.faded_copy) {
            status.sample({});
        }
        const bool page = !verdict.faded_copy && verdict.sample_fits.value_or(true);
        flat_pages.judged(verdict, page, watch.since - written_left <= PAGE_SWAP_MOST + 1e-9);
        if (!page) {
            watch.verdict = Verdict::held;
            if (verdict.faded_copy) {
                status.frame(faded_frame_text());
            }
        } else if (verdict.blank && verdict.flat && !flat_pages.allows(verdict)) {
            watch.verdict = Verdict::held;
            status.frame(flat_frame_text());
        } else {
            watch.verdict = verdict.blank ? Verdict::blank : Verdict::written;
        }

        return true;
    };

    while (state.monitoring.load()) {
        if (!state.wait_while_overlay_open()) {
            break;
        }
        ScreenRegion region;
        {
            const MonitorState::DesktopTurn turn = state.desktop_turn();
            if (!turn) {
                continue;
            }
            // An overlay hid the screen since the last check: nothing seen before
            // it still counts as settled.
            if (const unsigned generation = state.overlay_generation(); generation != overlays_seen) {
                overlays_seen = generation;
                hidden = true;
            }
            region = state.SCREEN_REGION.get();
            io.capture(region, current);
        }
        const double now = io.now();
        const bool continued = see(region, current, now);
        if (hidden) {
            watch.settle_again(now);
            hidden = false;
        }
        // A nanosecond short still counts: the pauses add up in floating point.
        bool settled = continued && now - watch.since >= settings.settle_time - 1e-9;
        if (settled && watch.verdict == Verdict::unjudged) {
            settled = judge();
        }
        if (settled && watch.verdict == Verdict::blank && !watch.zeroed) {
            zero_page(state, io, events, watch, confirm, overlays_seen, status);
            if (watch.zeroed) {
                // The page's work is done: what its check and its zero needed (all of
                // the decision's bands, for a blank page) goes back to the system.
                confirm = GrayFrame{};
                return_freed_memory();
            }
            next_cover_check = now + cover_pause;
        } else if (now >= next_cover_check) {
            // Kept true while no zero is due, so a covered frame is named before
            // the teacher wonders why nothing happens.
            const MonitorState::DesktopTurn turn = state.desktop_turn();
            if (turn) {
                status.cover(what_covers(state, io, watch.region));
                next_cover_check = now + cover_pause;
            }
        }
        // A frame that hasn't settled is watched closely: every sample until
        // settle_time must have seen it.
        const bool settling = !settled && !watch.zeroed;
        const double pause = settling ? SETTLE_SAMPLE_INTERVAL : idle_pause;
        io.sleep(std::max(0.0, now + pause - io.now()));
    }
}

}  // namespace blankwatch
