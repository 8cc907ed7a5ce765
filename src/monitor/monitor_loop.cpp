#include "monitor/monitor_loop.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace blankwatch {

namespace {

// What the worker remembers of the region between checks.
struct RegionWatch {
    bool known = false;
    ScreenRegion region;
    GrayFrame shown;  // the frame the region has shown since `since`
    double since = 0.0;
    // `shown` has had its zero: it is not counted again until another frame comes.
    bool zeroed = false;

    // Takes a new capture in; returns whether it continues what was shown before.
    bool take(const ScreenRegion& captured_region, GrayFrame& frame, double now)
    {
        if (known && captured_region == region && same_frame(frame, shown)) {
            return true;
        }
        known = true;
        region = captured_region;
        std::swap(shown, frame);
        since = now;
        zeroed = false;
        return false;
    }

    // What the region showed while an overlay hid it is unknown: the frame must
    // settle anew, but a page already zeroed stays zeroed if it is still there.
    void settle_again(double now) { since = now; }
};

// Count, tone and click for a page judged blank, but only if the region still
// shows it at the very moment of the click and no overlay has opened since.
void zero_page(MonitorState& state, MonitorIo& io, MonitorEvents& events, RegionWatch& watch,
               const GrayFrame& judged, GrayFrame& confirm, unsigned overlays_seen)
{
    const MonitorState::DesktopTurn turn = state.desktop_turn();
    if (!turn || state.overlay_generation() != overlays_seen) {
        return;
    }
    io.capture(watch.region, confirm);
    if (!same_frame(confirm, judged)) {
        return;
    }
    ++state.blank_count;
    events.counted(state.blank_count, judged);
    io.tone();
    // Read only now, so a point picked during this check is the one clicked.
    const std::optional<ScreenPoint> point = state.ZERO_SCORE_POSITION.get();
    if (point) {
        const ScreenPoint before = io.pointer_position();
        io.click(*point);
        // The user's pointer goes back, unless they have moved it since.
        if (before != *point && io.pointer_position() == *point) {
            io.move_pointer(before);
        }
    } else {
        events.notice(unset_point_text());
    }
    watch.zeroed = true;
}

}  // namespace

std::string blank_count_text(int count) { return "空白卷数量: " + std::to_string(count); }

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

void monitor_loop(MonitorState& state, const WatchSettings& settings, MonitorIo& io, MonitorEvents& events)
{
    check_pause_seconds(settings.check_interval);
    RegionWatch watch;
    GrayFrame current;
    GrayFrame confirm;
    unsigned overlays_seen = state.overlay_generation();
    bool hidden = false;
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
        const bool continued = watch.take(region, current, now);
        if (hidden) {
            watch.settle_again(now);
            hidden = false;
        }
        if (continued && !watch.zeroed && now - watch.since >= settings.settle_time && io.is_blank(current)) {
            zero_page(state, io, events, watch, current, confirm, overlays_seen);
        }
        io.sleep(settings.check_interval);
    }
}

}  // namespace blankwatch
