#pragma once

#include "platform/pointer_click.h"
#include "platform/screen_types.h"

namespace blankwatch {

// SendInput's absolute coordinates: 0 to 65535 across the virtual desktop.
struct NormalisedPoint {
    int x = 0;
    int y = 0;

    bool operator==(const NormalisedPoint&) const = default;
};

// The normalised coordinates of the centre of the pixel `point`, so that
// Windows' scaling back to pixels lands on that very pixel. Throws
// PlatformError when the point lies outside the desktop.
NormalisedPoint normalise_to_desktop(const ScreenPoint& point, const ScreenRegion& desktop);

// Moves the pointer with one absolute move over the virtual desktop (negative
// coordinates left of and above the primary monitor), then presses and
// releases the primary button, all in one SendInput batch so no other input can
// come in between. Reads the pointer with GetCursorPos, in physical pixels once
// the process is per-monitor DPI aware.
class SendInputClick : public PointerClick {
public:
    bool click_at(const ScreenPoint& point) override;
    ScreenPoint pointer_position() override;
    void move_pointer(const ScreenPoint& point) override;
};

}  // namespace blankwatch
