#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

#include "watch/gray_frame.h"

namespace blankwatch {

// A page of paper grain: gray around `mean`, seeded.
inline GrayFrame noise_frame(int width, int height, unsigned seed, int mean = 235, double sigma = 12.0)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(mean, sigma);
    GrayFrame frame{width, height, {}};
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& p : frame.pixels) {
        p = static_cast<std::uint8_t>(std::clamp(noise(random), 0.0, 255.0));
    }
    return frame;
}

}  // namespace blankwatch
