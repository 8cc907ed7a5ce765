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

// A pixel counts as changed when its gray value moved by more than this. Two
// captures of an unchanged screen are byte-identical here; the bound only has
// to absorb rounding in scaled or dithered output.
inline constexpr int FRAME_CHANGE_LEVEL = 16;
// At most this many changed pixels still show the same page: a blinking text
// cursor (1-2 px wide, up to 40 px tall at a 2x scale) must not keep a page from
// settling, while a stroke of handwriting changes far more. Never more than one
// pixel in a thousand, so in a small region any real change counts.
inline constexpr int FRAME_CHANGE_PIXELS = 96;

// Whether two captures show the same frame: equal size and at most
// min(FRAME_CHANGE_PIXELS, pixels / 1000) pixels changed by more than
// FRAME_CHANGE_LEVEL.
bool same_frame(const GrayFrame& a, const GrayFrame& b);

}  // namespace blankwatch
