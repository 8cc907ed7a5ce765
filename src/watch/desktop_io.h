#pragma once

#include <memory>
#include <vector>

#include "platform/desktop_parts.h"
#include "platform/screen_types.h"
#include "platform/window_stack.h"
#include "watch/gray_frame.h"

namespace blankwatch {

class MonitorEvents;
class MonitorState;

// What one worker does to the desktop. The real one captures, beeps and
// clicks; tests pass fakes.
class DesktopIo {
public:
    virtual ~DesktopIo() = default;
    // Captures the region as gray into `frame` (reusing its buffer). Throws on
    // failure, also for a capture of another size than the region's.
    virtual void capture(const ScreenRegion& region, GrayFrame& frame) = 0;
    // Starts the 2000 Hz, 500 ms tone and returns at once: it plays beside the
    // click. A tone that can't be played is reported by the real one as a notice.
    virtual void tone() = 0;
    virtual ScreenPoint pointer_position() = 0;
    virtual void move_pointer(const ScreenPoint& point) = 0;
    // Press and release at the point in one go; true when the pointer was at the
    // point for both (the user's hand did not move it meanwhile).
    virtual bool click(const ScreenPoint& point) = 0;
    // What lies over `area` above the noted window (id 0: the bare desktop), or
    // whether that window has moved since it was noted.
    virtual Covering covering(const WindowPlace& noted, const ScreenRegion& area, const std::vector<OwnWindow>& ours) = 0;
    // Seconds on a steady clock.
    virtual double now() = 0;
    // Only ever called with a finite, non-negative number of seconds; returns
    // early once the state's monitoring flag is cleared.
    virtual void sleep(double seconds) = 0;
};

// The real desktop, opened on the calling (worker) thread; its pause ends early
// on Stop and its tone failures arrive as notices. Throws on failure.
std::unique_ptr<DesktopIo> open_desktop_io(MonitorState& state, MonitorEvents& events);
// The same over parts already opened (tests hand in fakes of the platform's).
std::unique_ptr<DesktopIo> desktop_io_from(DesktopParts parts, MonitorState& state, MonitorEvents& events);

}  // namespace blankwatch
