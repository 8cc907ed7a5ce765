#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

namespace blankwatch {

// The whole desktop as it looked once: root-window pixels, rows top-down, 4 bytes
// a pixel in B, G, R, X order with X = 0xff. No pixels: nothing was read.
struct DesktopStill {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    std::vector<std::uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
};

// Starts reading the desktop on a thread of its own, over a connection of its
// own, so that the program can go on starting while the server sends it: on a
// desktop that blends no windows the first overlay shows a still of what lies
// beneath it, and reading that takes as long as starting the toolkit. The
// still is empty where the desktop blends windows (the overlay needs none) or
// can't be read this way; the overlay then reads the screen itself. Call it
// before any window of the program shows: the still is to show none of them.
std::future<DesktopStill> start_reading_desktop();

}  // namespace blankwatch
