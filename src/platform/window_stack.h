#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/screen_types.h"

namespace blankwatch {

// A top-level window as the window system names it: an X11 window id (the
// application's own window, not the window manager's frame around it) or a
// Windows HWND. 0 is the bare desktop, where no window shows.
using NativeWindow = std::uintptr_t;

// A window as noted where the region was framed or the point picked, with the
// place it had then: moved or resized since, it no longer shows under the
// noted place what it showed there.
struct WindowPlace {
    NativeWindow id = 0;
    ScreenRegion area;  // the application's window on screen (not the manager's frame); empty for the desktop
    bool operator==(const WindowPlace&) const = default;
};

// One of this program's own top-level windows, and how a status text names it
// ("本程序的控制窗口").
struct OwnWindow {
    NativeWindow id = 0;
    std::string name;
};

// What lies over a watched place, from the top of the stack down to the window
// that was noted there.
struct Covering {
    enum class Kind {
        clear,         // the noted window is still the top-most one over all of it
        gone,          // the noted window was closed (maybe opened again as another) or hidden
        moved,         // the noted window is open, but it was moved or resized since it was noted
        other_window,  // some other program's window lies over part of it
        own_window,    // one of our own windows lies over part of it
    };
    Kind kind = Kind::clear;
    std::string own_name;  // which of ours, for own_window
};

// Reads the stacking of top-level windows. Windows of this process are never
// taken for the window that shows a place; registered ones are named when they
// cover it, any other one of ours (an overlay still closing) counts as ours too.
// Every call asks the window system anew. Use one object from one thread at a time.
class WindowStack {
public:
    virtual ~WindowStack() = default;
    // The top-most window at the point, ours left out, and where it lies; id 0
    // when only the desktop shows there.
    virtual WindowPlace window_at(const ScreenPoint& point, std::span<const OwnWindow> ours) = 0;
    // Whether the window (as window_at gave it) is still open where it was, and
    // the top-most window over every pixel of `area`; if not, why not.
    virtual Covering covering(const WindowPlace& noted, const ScreenRegion& area, std::span<const OwnWindow> ours) = 0;
};

// On a connection of its own (X11), for the UI thread. Throws PlatformError
// when the window system can't be reached.
std::unique_ptr<WindowStack> open_window_stack();

}  // namespace blankwatch
