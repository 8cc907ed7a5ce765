#pragma once

#include <opencv2/core/mat.hpp>

namespace blankwatch {

// A scanned page, however blank, carries paper grain and sensor noise down to
// the single pixel. A placeholder, a cleared canvas, a flat background, a
// blurred or enlarged preview does not: what is drawn by a program or smoothed
// is flat between its edges. The measure looks at each pixel against its four
// neighbours, 4 v - (left + right + up + down): a straight ramp of any slope or
// direction, rounded to whole levels, gives at most 2 there, and scanner noise
// of a third of a level already gives 3 or more at one pixel in five; noise
// also turns from one pixel to the next, where a smooth curve (the shoulder of
// a blurred stroke) bends the same way over many: a pixel counts as noisy when
// it reaches TEXTURE_NOISE_STEP and its left neighbour turned the other way. Pixels
// where that cross of five spans more than TEXTURE_EDGE_LEVELS lie on an edge
// (print, ink, a spinner, text) and are left out. The region is cut in tiles of
// TEXTURE_TILE pixels a side; a tile with at least a quarter of its pixels off
// edges is measured, and noisy when at least TEXTURE_NOISY_SHARE of those
// reach TEXTURE_NOISE_STEP. The frame has scan texture when at least
// SCAN_TEXTURE_LEAST of its measured tiles are noisy.
inline constexpr int TEXTURE_TILE = 16;
inline constexpr int TEXTURE_EDGE_LEVELS = 10;
inline constexpr int TEXTURE_NOISE_STEP = 3;
inline constexpr double TEXTURE_NOISY_SHARE = 0.05;
inline constexpr double SCAN_TEXTURE_LEAST = 0.5;

struct PageTexture {
    int tiles = 0;
    int measured_tiles = 0;
    int noisy_tiles = 0;
    double share = 0.0;   // noisy tiles / measured tiles; 0 when none was measured
    int paper_level = 0;  // the most common gray level, the paper's or the background's
};

// gray: CV_8UC1, not empty (std::invalid_argument otherwise).
PageTexture page_texture(const cv::Mat& gray);

bool has_scan_texture(const PageTexture& texture);

// A page greyed out while the next loads: `now` is `before` with its contrast
// lowered, now = a * before + b with a between FADED_LEAST_GAIN and
// FADED_MOST_GAIN, fitted by least squares, all but FADED_MOST_OFF of the
// pixels within FADED_MOST_RESIDUAL levels of the fit (a spinner drawn over it
// is left over), and the two correlated by at least FADED_LEAST_CORRELATION
// over those pixels: a copy follows the page's noise pixel by pixel, while two
// frames that are both nearly flat fit each other loosely without it. `before`
// must vary by FADED_LEAST_SPREAD levels (RMS) for the fit to mean anything.
// Two scans of a page differ by their noise and a pixel or two of offset,
// which leaves far more pixels off the fit.
inline constexpr double FADED_LEAST_GAIN = 0.05;
inline constexpr double FADED_MOST_GAIN = 0.92;
inline constexpr double FADED_MOST_RESIDUAL = 2.0;
inline constexpr double FADED_MOST_OFF = 0.02;
inline constexpr double FADED_LEAST_SPREAD = 0.5;
inline constexpr double FADED_LEAST_CORRELATION = 0.6;

// Both CV_8UC1; false when their sizes differ.
bool is_faded_copy(const cv::Mat& now, const cv::Mat& before);

}  // namespace blankwatch
