#pragma once

#include "platform/screen_types.h"
#include "watch/desktop_io.h"
#include "watch/gray_frame.h"
#include "watch/monitor_state.h"
#include "watch/page_verdict.h"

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
