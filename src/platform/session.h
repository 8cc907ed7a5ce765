#pragma once

#include <memory>
#include <string>

namespace blankwatch {

// The desktop session the program watches and clicks: what it needs before the
// first window, whether it can work here at all, one watch per desktop, and how
// the desktop draws our translucent overlays.

// Process-wide settings that must come before any window or capture: on Windows,
// per-monitor DPI awareness so that every coordinate is a physical pixel. Throws
// PlatformError (Chinese message) when that can't be had.
void prepare_process_for_desktop();

// Throws PlatformError (Chinese message) when this session's screen can't be read
// and clicked as the program needs: no display, or a Wayland session where capture
// would see black and clicks would reach nothing.
void check_desktop_session();

// Keeps a second start away from a desktop this process watches: two watches
// would each click their own point. Held while the object lives; the system
// drops it when the process ends in any way, so a crash never blocks the next
// start. X11: ownership of an X selection named for blankwatch on the display,
// as compositors own _NET_WM_CM_S0. Windows: a named mutex in the session's
// namespace. Neither depends on the environment (HOME, XDG_RUNTIME_DIR, TEMP).
class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
};

// The claim, or nothing when another blankwatch already holds this desktop's.
// Throws PlatformError (Chinese message) when the claim can't be tried.
std::unique_ptr<InstanceClaim> claim_desktop();

// Whether the desktop blends translucent windows with what lies beneath them.
// Without it, window opacity does nothing and an overlay would hide the screen.
bool desktop_blends_windows();

}  // namespace blankwatch
