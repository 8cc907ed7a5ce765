#pragma once

#include <vector>

#include "platform/screen_geometry.h"
#include "platform/screen_types.h"

namespace blankwatch {

// The bounding rectangle of all monitors, in physical pixels; its origin is
// negative when a monitor lies left of or above the primary one.
ScreenRegion virtual_desktop();

// Each monitor's rectangle in the same coordinates.
std::vector<ScreenRegion> monitor_rectangles();

}  // namespace blankwatch
