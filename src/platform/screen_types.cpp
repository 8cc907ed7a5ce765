#include "platform/screen_types.h"

namespace blankwatch {

std::string to_string(const ScreenRegion& region)
{
    return "(" + std::to_string(region.x) + ", " + std::to_string(region.y) + ", " +
           std::to_string(region.width) + ", " + std::to_string(region.height) + ")";
}

std::string to_string(const ScreenPoint& point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

}  // namespace blankwatch
