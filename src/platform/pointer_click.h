#pragma once

#include "platform/screen_types.h"

namespace blankwatch {

class PointerClick {
public:
    virtual ~PointerClick() = default;
    // Moves the pointer to the absolute point and clicks the primary button there;
    // the pointer stays there. Throws PlatformError on failure.
    virtual void click_at(const ScreenPoint& point) = 0;
};

}  // namespace blankwatch
