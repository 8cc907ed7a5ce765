#pragma once

#include <string>

namespace blankwatch {

// Physical root-window pixels; (x, y) is the top-left corner.
struct ScreenRegion {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRegion&) const = default;
};

// Physical root-window pixels, absolute on the desktop.
struct ScreenPoint {
    int x = 0;
    int y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

// "(x, y, width, height)"
std::string to_string(const ScreenRegion& region);
// "(x, y)"
std::string to_string(const ScreenPoint& point);

}  // namespace blankwatch
