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
// What a held claim has heard since it was last asked.
struct ClaimNews {
    // Later starts that asked this watch to bring its window forward.
    int forward_requests = 0;
    // Why the claim is not this process's now (Chinese), empty while it is.
    std::string lost;
};

class InstanceClaim {
public:
    virtual ~InstanceClaim() = default;
    // A descriptor that turns readable when news may have come, or -1 where they
    // come as native messages of the UI thread's own loop.
    virtual int event_fd() const = 0;
    // Reads what came on event_fd(). A claim that another program took, one
    // that is not a blankwatch, is taken back; while it can't be, `lost` says
    // why. Call it also every few seconds while `lost` is not empty.
    virtual ClaimNews take_news() = 0;
    // Whether a native message of the UI thread's loop (its type name and
    // message, as a native event filter receives them) is a later start's
    // request to come forward.
    virtual bool is_forward_request(const char* type, const void* message) const = 0;
};

// The claim, or nothing when another program already holds this desktop's.
// Throws PlatformError (Chinese message) when the claim can't be tried.
std::unique_ptr<InstanceClaim> claim_desktop();

// Who holds the claim that claim_desktop() could not have.
struct ClaimHolder {
    // A blankwatch, and it was asked to bring its window forward.
    bool watch = false;
    // What holds it when that is not a blankwatch (Chinese), for the refusal;
    // empty when it can't be told.
    std::string other;
};
ClaimHolder ask_claim_holder_forward();

// Releases the primary button when synthetic input (what this program clicks
// with) left it held: a run that ended between its press and its release, which
// would turn the next framing drag into nothing. A button the user's own mouse
// holds is left alone. Returns whether one was released; never throws. Where
// the system can't tell the two apart (Windows), it does nothing.
bool release_synthetic_button();

// Whether the desktop blends translucent windows with what lies beneath them.
// Without it, window opacity does nothing and an overlay would hide the screen.
bool desktop_blends_windows();

}  // namespace blankwatch
