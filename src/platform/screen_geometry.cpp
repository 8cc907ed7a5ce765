#include "platform/screen_geometry.h"

#include "platform/platform_error.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace blankwatch {

namespace {

// Edges as 64-bit numbers, so that x + width can't overflow.
struct Span {
    std::int64_t begin;
    std::int64_t end;
};

bool contains(const ScreenRegion& monitor, std::int64_t x, std::int64_t y)
{
    return monitor.width > 0 && monitor.height > 0 && x >= monitor.x && x < std::int64_t{monitor.x} + monitor.width &&
           y >= monitor.y && y < std::int64_t{monitor.y} + monitor.height;
}

}  // namespace

bool covered_by_monitors(const ScreenRegion& region, std::span<const ScreenRegion> monitors)
{
    if (region.width <= 0 || region.height <= 0) {
        return false;
    }
    const Span xs{region.x, std::int64_t{region.x} + region.width};
    const Span ys{region.y, std::int64_t{region.y} + region.height};
    // Cut the region along every monitor edge inside it; each cell then lies
    // wholly on a monitor or wholly off all of them.
    std::vector<std::int64_t> cuts_x{xs.begin, xs.end};
    std::vector<std::int64_t> cuts_y{ys.begin, ys.end};
    for (const ScreenRegion& m : monitors) {
        for (const std::int64_t x : {std::int64_t{m.x}, std::int64_t{m.x} + m.width}) {
            if (x > xs.begin && x < xs.end) {
                cuts_x.push_back(x);
            }
        }
        for (const std::int64_t y : {std::int64_t{m.y}, std::int64_t{m.y} + m.height}) {
            if (y > ys.begin && y < ys.end) {
                cuts_y.push_back(y);
            }
        }
    }
    std::sort(cuts_x.begin(), cuts_x.end());
    std::sort(cuts_y.begin(), cuts_y.end());
    cuts_x.erase(std::unique(cuts_x.begin(), cuts_x.end()), cuts_x.end());
    cuts_y.erase(std::unique(cuts_y.begin(), cuts_y.end()), cuts_y.end());

    for (std::size_t i = 0; i + 1 < cuts_x.size(); ++i) {
        for (std::size_t j = 0; j + 1 < cuts_y.size(); ++j) {
            const std::int64_t x = cuts_x[i];
            const std::int64_t y = cuts_y[j];
            if (std::none_of(monitors.begin(), monitors.end(),
                             [&](const ScreenRegion& m) { return contains(m, x, y); })) {
                return false;
            }
        }
    }
    return true;
}

bool on_a_monitor(const ScreenPoint& point, std::span<const ScreenRegion> monitors)
{
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const ScreenRegion& m) { return contains(m, point.x, point.y); });
}

std::string to_string(std::span<const ScreenRegion> monitors)
{
    std::string text;
    for (const ScreenRegion& monitor : monitors) {
        if (!text.empty()) {
            text += "、";
        }
        text += to_string(monitor);
    }
    return text;
}

std::vector<ScreenRegion> desktop_monitors_if_known()
{
    try {
        return desktop_monitors();
    } catch (const PlatformError&) {
        return {};
    }
}

}  // namespace blankwatch
