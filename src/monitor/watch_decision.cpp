#include "monitor/watch_decision.h"

#include <memory>

#include "monitor/blank_sample.h"
#include "monitor/gray_image.h"
#include "monitor/monitor_state.h"
#include "platform/process.h"

namespace blankwatch {

WatchDecision::WatchDecision(const MonitorState& state, BlankRule rule) : state_(state), detector_(rule) {}

bool WatchDecision::is_blank(const GrayFrame& frame)
{
    // Held for this page only: a sample set or cleared meanwhile counts from the next.
    const std::shared_ptr<const BlankSample> sample = state_.BLANK_SAMPLE.get();
    const cv::Mat gray = gray_view(frame);
    const bool blank = is_blank_page(gray, sample.get(), detector_);
    // A page the rule did not pass was measured again with the sample, in a
    // dozen full-size images: freed by now, but kept by the C library for the
    // rest of the run unless handed back. (The rule's own buffers go back with
    // the zero that follows a blank page.)
    if (!blank && sample && sample->fits(gray)) {
        return_freed_memory();
    }
    return blank;
}

}  // namespace blankwatch
