#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen_capture.h"

namespace blankwatch {

// One capture of the region as gray bytes, rows top-down with no padding.
struct GrayFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height bytes
};

// At most this many pixels may change, by any amount, while the same page stays:
// a blinking text cursor. Measured on a real X server (tests/e2e/measure_same_frame.py),
// with and without a compositor: a still page captures byte for byte the same,
// and a focused field's cursor changes 14 pixels at scale 1 and 56 at scale 2
// (2 x 28). Two scans of one paper stock differ by sensor noise in far more
// pixels than this, so they are two pages. Never more than one pixel in a
// thousand, so in a small region any real change counts.
inline constexpr int FRAME_CHANGE_PIXELS = 96;

// Whether two captures show the same frame: equal size and at most
// min(FRAME_CHANGE_PIXELS, pixels / 1000) pixels whose value differs at all.
bool same_frame(const GrayFrame& a, const GrayFrame& b);

// One gray byte a pixel from a capture, into `gray` (reusing its buffer when it
// already has the frame's size): 0.299 R + 0.587 G + 0.114 B in the 15-bit fixed
// point and rounding of OpenCV's BGRA2GRAY, so that the watch and the decision's
// images of one capture are byte for byte the same; the X byte is not read.
// Throws std::runtime_error (in Chinese) for an empty or malformed frame.
void gray_from_bgrx(const BgrxFrame& frame, GrayFrame& gray);

}  // namespace blankwatch
