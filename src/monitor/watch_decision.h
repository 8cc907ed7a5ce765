#pragma once

#include "monitor/blank_detector.h"
#include "monitor/page_decision.h"
#include "settings/watch_settings.h"

namespace blankwatch {

class MonitorState;

// The watch's verdict on a settled frame: the banded rule, and with the blank
// sample of the state when one is set and fits the frame. One per worker.
class WatchDecision : public PageDecision {
public:
    WatchDecision(const MonitorState& state, BlankRule rule);

    bool is_blank(const GrayFrame& frame) override;

private:
    const MonitorState& state_;
    BlankDetector detector_;
};

}  // namespace blankwatch
