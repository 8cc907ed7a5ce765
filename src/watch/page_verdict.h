#pragma once

#include <optional>

#include "watch/gray_frame.h"

namespace blankwatch {

// What the decision saw in one settled frame; the worker makes the zero of it.
struct PageVerdict {
    // Nothing written on it: the rule's verdict, with the blank sample when one fits.
    bool blank = false;
    // No scan texture: a placeholder, a cleared canvas, a preview, or a scan
    // smoothed flat. The worker zeroes such a frame only on evidence that this
    // system's pages look like that.
    bool flat = false;
    // The frame's most common gray level: its paper, or its background.
    int paper_level = 0;
    // The previous page greyed out while the next loads: no page at all.
    bool faded_copy = false;
    // With a blank sample that carries print: whether the frame aligns with it
    // (within the scale the alignment can undo). A frame that does not is not
    // this question's sheet and never blank. Empty without such a sample, and
    // for a page with writing on it that does not align.
    std::optional<bool> sample_fits;
};

// The verdict on one captured frame. The watch's own (WatchDecision) is the
// banded rule, with the blank sample when one is set; the loop's tests pass fakes.
class PageDecision {
public:
    virtual ~PageDecision() = default;
    virtual bool is_blank(const GrayFrame& frame) = 0;
    // Everything the worker acts on; by default a textured page judged by is_blank.
    virtual PageVerdict judge(const GrayFrame& frame)
    {
        PageVerdict verdict;
        verdict.blank = is_blank(frame);
        return verdict;
    }
    // Whether a frame that left before it settled was flat; by default it was not.
    virtual bool is_flat(const GrayFrame& /*frame*/) { return false; }
};

}  // namespace blankwatch
