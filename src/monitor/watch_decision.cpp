#include "monitor/watch_decision.h"

#include <memory>

#include "monitor/blank_sample.h"
#include "monitor/gray_image.h"
#include "monitor/monitor_state.h"
#include "platform/freed_memory.h"

namespace blankwatch {

WatchDecision::WatchDecision(const MonitorState& state, BlankRule rule) : state_(state), detector_(rule) {}

bool WatchDecision::is_blank(const GrayFrame& frame)
{
    // Held for this page only: a sample set or cleared meanwhile counts from the next.
    const std::shared_ptr<const BlankSample> sample = state_.BLANK_SAMPLE.get();
    const bool blank = is_blank_page(gray_view(frame), sample.get(), detector_);
    // The decision's full-size images are freed by now, on OpenCV's threads
    // too; without this the C library keeps them for the rest of the run.
    return_freed_memory();
    return blank;
}

}  // namespace blankwatch
