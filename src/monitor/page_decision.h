#pragma once

#include "monitor/gray_frame.h"

namespace blankwatch {

// The verdict on one captured frame. The watch's own (WatchDecision) is the
// banded rule, with the blank sample when one is set; the loop's tests pass fakes.
class PageDecision {
public:
    virtual ~PageDecision() = default;
    virtual bool is_blank(const GrayFrame& frame) = 0;
};

}  // namespace blankwatch
