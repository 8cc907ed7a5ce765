#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/screen_types.h"

namespace blankwatch {

// Monitors are rectangles in the same physical desktop pixels as regions and
// points. Where monitors of different sizes meet, their bounding rectangle has
// holes that no monitor shows: a capture there reads a black or stale
// background that looks like a blank page, and the system moves a pointer sent
// there to somewhere else.

// Whether every pixel of the region lies on some monitor.
bool covered_by_monitors(const ScreenRegion& region, std::span<const ScreenRegion> monitors);

// Whether the pixel lies on some monitor.
bool on_a_monitor(const ScreenPoint& point, std::span<const ScreenRegion> monitors);

// The monitors of this desktop as the system reports them now, in physical
// pixels. Implemented once per platform. Throws PlatformError (Chinese message)
// when they can't be read.
std::vector<ScreenRegion> desktop_monitors();
// As desktop_monitors(), but empty where they can't be read: then a capture or
// click says what is wrong.
std::vector<ScreenRegion> desktop_monitors_if_known();

// "(0, 0, 1280, 1024)、(1280, 0, 1024, 768)", for messages.
std::string to_string(std::span<const ScreenRegion> monitors);

}  // namespace blankwatch
