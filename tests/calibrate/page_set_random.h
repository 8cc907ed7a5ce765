#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace blankwatch::page_set {

// Uniform and normal numbers from the raw engine output only, so that they do
// not depend on how a standard library implements its distributions.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    double uniform()  // [0, 1)
    {
        const std::uint64_t high = engine_() >> 5;
        const std::uint64_t low = engine_() >> 6;
        return static_cast<double>((high << 26) | low) / 9007199254740992.0;
    }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    int integer(int low, int high) { return low + static_cast<int>(uniform() * (high - low + 1)); }
    double normal()
    {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        double u = 0.0;
        while (u <= 0.0) {
            u = uniform();
        }
        const double v = uniform();
        const double radius = std::sqrt(-2.0 * std::log(u));
        spare_ = radius * std::sin(2.0 * M_PI * v);
        has_spare_ = true;
        return radius * std::cos(2.0 * M_PI * v);
    }

private:
    std::mt19937 engine_;
    bool has_spare_ = false;
    double spare_ = 0.0;
};

}  // namespace blankwatch::page_set
