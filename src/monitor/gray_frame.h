#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace blankwatch
