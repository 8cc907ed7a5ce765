#pragma once

#include <memory>
#include <string>

#include "monitor/gray_frame.h"
#include "monitor/monitor_state.h"
#include "platform/screen_types.h"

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
    virtual void click(const ScreenPoint& point) = 0;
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
    virtual void counted(int blank_count, const GrayFrame& judged) = 0;
    // Something that weakens the watch without ending it, in Chinese.
    virtual void notice(const std::string& text) = 0;
};

// The worker. Each check captures SCREEN_REGION; a page counts as blank only
// once the same frame has stayed for settle_time and is judged blank. Right
// before the click the region is captured again and must still show that frame.
// A zeroed page is not counted again until the region has shown another frame.
// Pauses check_interval after every check, until state.monitoring is false. A
// failure of a cycle (including an invalid interval) is thrown to the caller.
void monitor_loop(MonitorState& state, const WatchSettings& settings, MonitorIo& io, MonitorEvents& events);

// "空白卷数量: N"
std::string blank_count_text(int count);

// Shown when a blank page was found but no zero point has been picked yet.
std::string unset_point_text();

// Throws std::invalid_argument (Chinese message) unless seconds is finite and >= 0.
void check_pause_seconds(double seconds);

// The real desktop, opened on the calling (worker) thread; its pause ends early
// on Stop and its tone failures arrive as notices. Throws on failure.
std::unique_ptr<MonitorIo> open_desktop_monitor_io(MonitorState& state, const WatchSettings& settings,
                                                   MonitorEvents& events);

}  // namespace blankwatch
