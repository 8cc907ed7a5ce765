#include "decision/page_texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decision/rule_steps.h"

namespace blankwatch {

PageTexture page_texture(const cv::Mat& gray)
{
    decision::check_gray(gray, "page_texture");
    PageTexture result;
    std::array<std::int64_t, 256> histogram{};
    const int tile = TEXTURE_TILE;
    const int columns = std::max(1, gray.cols / tile);
    const int rows = std::max(1, gray.rows / tile);
    struct Tile {
        int smooth = 0;  // pixels off edges
        int noisy = 0;   // of those, reaching the noise step
    };
    std::vector<Tile> tiles(static_cast<std::size_t>(columns) * rows);
    for (int y = 0; y < gray.rows; ++y) {
        const std::uint8_t* row = gray.ptr<std::uint8_t>(y);
        for (int x = 0; x < gray.cols; ++x) {
            ++histogram[row[x]];
        }
        if (y == 0 || y + 1 == gray.rows) {
            continue;
        }
        const std::uint8_t* up = gray.ptr<std::uint8_t>(y - 1);
        const std::uint8_t* down = gray.ptr<std::uint8_t>(y + 1);
        Tile* tile_row = &tiles[static_cast<std::size_t>(std::min(rows - 1, y / tile)) * columns];
        int before = 0;  // the step of the pixel to the left; 0 on an edge
        for (int x = 1; x + 1 < gray.cols; ++x) {
            const int v = row[x];
            const int l = row[x - 1];
            const int r = row[x + 1];
            const int u = up[x];
            const int d = down[x];
            const int least = std::min({v, l, r, u, d});
            const int most = std::max({v, l, r, u, d});
            if (most - least > TEXTURE_EDGE_LEVELS) {
                before = 0;
                continue;
            }
            const int step = 4 * v - l - r - u - d;
            Tile& t = tile_row[std::min(columns - 1, x / tile)];
            ++t.smooth;
            // Noise turns from pixel to pixel; a smooth curve (a blurred stroke's
            // shoulder) bends the same way over many.
            t.noisy += std::abs(step) >= TEXTURE_NOISE_STEP && step * before < 0 ? 1 : 0;
            before = step;
        }
    }
    result.paper_level = static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    result.tiles = static_cast<int>(tiles.size());
    const int least_smooth = tile * tile / 4;
    for (const Tile& t : tiles) {
        if (t.smooth < least_smooth) {
            continue;
        }
        ++result.measured_tiles;
        result.noisy_tiles += t.noisy >= TEXTURE_NOISY_SHARE * t.smooth ? 1 : 0;
    }
    result.share = result.measured_tiles > 0 ? static_cast<double>(result.noisy_tiles) / result.measured_tiles : 0.0;
    return result;
}

bool has_scan_texture(const PageTexture& texture) { return texture.share >= SCAN_TEXTURE_LEAST; }

bool is_faded_copy(const cv::Mat& now, const cv::Mat& before)
{
    decision::check_gray(now, "is_faded_copy");
    decision::check_gray(before, "is_faded_copy");
    if (now.size() != before.size()) {
        return false;
    }
    // Least squares now ~ a * before + b over every other pixel of every other row.
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int y = 0; y < now.rows; y += 2) {
        const std::uint8_t* a = before.ptr<std::uint8_t>(y);
        const std::uint8_t* b = now.ptr<std::uint8_t>(y);
        for (int x = 0; x < now.cols; x += 2) {
            const double u = a[x];
            const double v = b[x];
            n += 1.0;
            sx += u;
            sy += v;
            sxx += u * u;
            sxy += u * v;
        }
    }
    const double vx = sxx / n - (sx / n) * (sx / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    if (vx < FADED_LEAST_SPREAD * FADED_LEAST_SPREAD) {
        return false;
    }
    const double gain = cxy / vx;
    if (gain < FADED_LEAST_GAIN || gain > FADED_MOST_GAIN) {
        return false;
    }
    const double offset = sy / n - gain * sx / n;
    // The pixels the fit explains, and how closely the two frames go together
    // there: a copy follows the page pixel by pixel, two frames that are merely
    // both flat don't.
    double in = 0.0, ix = 0.0, iy = 0.0, ixx = 0.0, ixy = 0.0, iyy = 0.0;
    for (int y = 0; y < now.rows; y += 2) {
        const std::uint8_t* a = before.ptr<std::uint8_t>(y);
        const std::uint8_t* b = now.ptr<std::uint8_t>(y);
        for (int x = 0; x < now.cols; x += 2) {
            const double u = a[x];
            const double v = b[x];
            if (std::abs(v - (gain * u + offset)) > FADED_MOST_RESIDUAL) {
                continue;
            }
            in += 1.0;
            ix += u;
            iy += v;
            ixx += u * u;
            ixy += u * v;
            iyy += v * v;
        }
    }
    if (n - in > FADED_MOST_OFF * n) {
        return false;
    }
    const double varx = ixx / in - (ix / in) * (ix / in);
    const double vary = iyy / in - (iy / in) * (iy / in);
    const double cov = ixy / in - (ix / in) * (iy / in);
    return varx > 0.0 && vary > 0.0 && cov / std::sqrt(varx * vary) >= FADED_LEAST_CORRELATION;
}

}  // namespace blankwatch
