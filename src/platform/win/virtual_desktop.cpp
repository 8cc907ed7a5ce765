#include "platform/win/virtual_desktop.h"

#include <algorithm>
#include <cstdint>

#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    auto* monitors = reinterpret_cast<std::vector<ScreenRegion>*>(data);
    monitors->push_back({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
    return TRUE;
}

// Edges as 64-bit numbers, so that x + width can't overflow.
struct Span {
    std::int64_t begin;
    std::int64_t end;
};

}  // namespace

ScreenRegion virtual_desktop()
{
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::vector<ScreenRegion> monitor_rectangles()
{
    std::vector<ScreenRegion> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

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
            const bool on_monitor = std::any_of(monitors.begin(), monitors.end(), [&](const ScreenRegion& m) {
                return m.width > 0 && m.height > 0 && x >= m.x && x < std::int64_t{m.x} + m.width && y >= m.y &&
                       y < std::int64_t{m.y} + m.height;
            });
            if (!on_monitor) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace blankwatch
