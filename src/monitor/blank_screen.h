#pragma once

#include "monitor/desktop_io.h"
#include "monitor/gray_frame.h"
#include "monitor/monitor_state.h"
#include "monitor/page_decision.h"
#include "platform/screen_types.h"

namespace blankwatch {

// The watch's check of a page: captures the region anew through the seam, as
// gray, into `frame` while `turn` keeps overlays off the desktop, gives the
// desktop back, then judges that frame. Capture failures are thrown on; a
// turn that does not hold the desktop is std::invalid_argument.
bool is_blank_screen(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn,
                     PageDecision& decision, GrayFrame& frame);
// The same, with everything the decision saw.
PageVerdict judge_screen(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn,
                         PageDecision& decision, GrayFrame& frame);

}  // namespace blankwatch
