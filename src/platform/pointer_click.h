#pragma once

#include "platform/screen_types.h"

namespace blankwatch {

// Synthetic pointer input in absolute physical desktop pixels, on any monitor.
// A point that lies on no monitor (beyond the desktop, or in a hole between
// monitors of different sizes) is refused: the system would move the pointer
// somewhere else and act there. Every operation throws PlatformError (Chinese
// message) on failure. Use one object from one thread at a time.
class PointerClick {
public:
    virtual ~PointerClick() = default;
    // Moves the pointer to the absolute point and clicks the primary button there,
    // press and release sent together, the system keeping them at most a few
    // milliseconds apart; the pointer stays
    // there. Returns whether the pointer was at the point for both the press and
    // the release: false when the user's hand moved it meanwhile, and the click
    // may then have landed elsewhere or not at all.
    virtual bool click_at(const ScreenPoint& point) = 0;
    // Where the pointer is now. After click_at or move_pointer it reads their point
    // until the user moves the pointer.
    virtual ScreenPoint pointer_position() = 0;
    // Moves the pointer to the absolute point without pressing any button; while
    // the primary button is down it may leave the pointer where it is, so that a
    // click still on its way to a window is not released somewhere else.
    virtual void move_pointer(const ScreenPoint& point) = 0;
};

}  // namespace blankwatch
