#pragma once

#include <span>
#include <vector>

#include "platform/screen_types.h"

namespace blankwatch {

// The bounding rectangle of all monitors, in physical pixels; its origin is
// negative when a monitor lies left of or above the primary one.
ScreenRegion virtual_desktop();

// Each monitor's rectangle in the same coordinates.
std::vector<ScreenRegion> monitor_rectangles();

// Whether every pixel of the region lies on some monitor. The bounding
// rectangle can have holes where monitors of different sizes meet.
bool covered_by_monitors(const ScreenRegion& region, std::span<const ScreenRegion> monitors);

}  // namespace blankwatch
