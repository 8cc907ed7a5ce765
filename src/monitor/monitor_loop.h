#pragma once

#include <memory>
#include <string>

#include "monitor/gray_frame.h"
#include "monitor/monitor_state.h"
#include "platform/screen_types.h"
#include "platform/window_stack.h"

namespace blankwatch {

// What one worker does to the desktop. The real one captures, judges, beeps and
// clicks; tests pass fakes.
class MonitorIo {
public:
    virtual ~MonitorIo() = default;
    // Captures the region into `frame` (reusing its buffer). Throws on failure.
    virtual void capture(const ScreenRegion& region, GrayFrame& frame) = 0;
    // The watch's decision on one frame.
    virtual bool is_blank(const GrayFrame& frame) = 0;
    // Starts the 2000 Hz, 500 ms tone and returns at once: it plays beside the
    // click. A tone that can't be played is reported by the real one as a notice.
    virtual void tone() = 0;
    virtual ScreenPoint pointer_position() = 0;
    virtual void move_pointer(const ScreenPoint& point) = 0;
    // Press and release at the point in one go; true when the pointer was at the
    // point for both (the user's hand did not move it meanwhile).
    virtual bool click(const ScreenPoint& point) = 0;
    // What lies over `area` above the noted window (0: the bare desktop).
    virtual Covering covering(NativeWindow window, const ScreenRegion& area, const std::vector<OwnWindow>& ours) = 0;
    // Seconds on a steady clock.
    virtual double now() = 0;
    // Only ever called with a finite, non-negative number of seconds; returns
    // early once the state's monitoring flag is cleared.
    virtual void sleep(double seconds) = 0;
};

// What the worker tells the window, without waiting for it.
class MonitorEvents {
public:
    virtual ~MonitorEvents() = default;
    // A zero was delivered; `judged` is the frame that was judged and clicked.
    virtual void counted(int blank_count, const GrayFrame& judged) = 0;
    // Something that weakens the watch without ending it, in Chinese.
    virtual void notice(const std::string& text) = 0;
    // Why blank pages are held back right now, in Chinese; empty once the cause
    // has cleared. Sent only when it changes.
    virtual void status(const std::string& /*text*/) {}
};

// While a frame settles it is captured at least this often, so that no frame
// shown for 100 ms or more can come and go between two samples; also the
// shortest pause between checks, whatever CHECK_INTERVAL is.
inline constexpr double SETTLE_SAMPLE_INTERVAL = 0.05;
// How often, at least, the windows over the frame and the point are looked at
// to keep the status line true, besides right before every zero.
inline constexpr double COVER_CHECK_INTERVAL = 0.5;
// Zero clicks disturbed by the user's hand before the status line says so.
inline constexpr int MOVED_CLICKS_SHOWN = 3;

// The worker. Each check captures SCREEN_REGION. A new frame is watched: sampled
// every SETTLE_SAMPLE_INTERVAL until it has stayed settle_time, then judged once.
// A frame judged blank gets its zero once the windows noted at framing and picking
// still lie on top, the region still shows it right before the click, and the
// click reached the point; only then is it counted and sounded. A zeroed frame is
// not zeroed again until the region has shown another one, also across Stop and
// Start. Between checks of a frame already judged it pauses check_interval (at
// least SETTLE_SAMPLE_INTERVAL), until state.monitoring is false. A failure of a
// cycle (including an invalid interval) is thrown to the caller.
void monitor_loop(MonitorState& state, const WatchSettings& settings, MonitorIo& io, MonitorEvents& events);

// "空白卷数量: N"
std::string blank_count_text(int count);

// Shown when a blank page was found but no zero point has been picked yet.
std::string unset_point_text();

// The status texts: what covers the region or the point (`own_name` names our
// own window, empty for another program's), a noted window gone, a hand that
// kept moving the mouse.
std::string region_covered_text(const std::string& own_name);
std::string point_covered_text(const std::string& own_name);
std::string region_window_gone_text();
std::string point_window_gone_text();
std::string mouse_kept_moving_text();

// Throws std::invalid_argument (Chinese message) unless seconds is finite and >= 0.
void check_pause_seconds(double seconds);

// The real desktop, opened on the calling (worker) thread; its pause ends early
// on Stop and its tone failures arrive as notices. Throws on failure.
std::unique_ptr<MonitorIo> open_desktop_monitor_io(MonitorState& state, const WatchSettings& settings,
                                                   MonitorEvents& events);

}  // namespace blankwatch
