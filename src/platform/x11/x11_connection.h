#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/screen_types.h"

namespace blankwatch {

// What went wrong on one connection since the last clear_failure().
struct X11Failure {
    bool connection_lost = false;
    // The first protocol error (when connection_lost is false).
    unsigned char error_code = 0;
    unsigned char request_code = 0;
    unsigned char minor_code = 0;
};

// One Xlib connection owned by this program, whose X errors and loss are
// recorded instead of ending the process. Xlib's handlers are process-wide:
// errors on displays that aren't an X11Connection (the toolkit's own) still go
// to whatever handler was installed before ours. Use a connection from one
// thread at a time.
class X11Connection {
public:
    // nullptr opens $DISPLAY. Throws PlatformError when the display can't be opened.
    explicit X11Connection(const char* display_name = nullptr);
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    // The display's name as Xlib resolved it, e.g. ":0".
    const std::string& name() const { return name_; }

    bool lost() const;

    // Forgets what was recorded; call before the requests to be checked.
    void clear_failure();
    // What was recorded since clear_failure(), without a round trip. Requests
    // that have a reply have had their errors recorded when they return.
    std::optional<X11Failure> failure() const;
    // Waits until the server has handled every request sent so far, then as failure().
    std::optional<X11Failure> sync_and_check();

    // Chinese description of a failure, for the end of a message.
    std::string describe(const X11Failure& failure) const;

    // The current size of the root window (it changes with RandR), or nothing
    // when the server can't be asked.
    std::optional<std::pair<int, int>> root_size();

    // The monitors of the screen in root-window pixels, asked anew each time
    // (they change with RandR): Xinerama's screens where the server offers them
    // (it combines several X screens, or RandR reports its monitors that way),
    // else RandR's monitors, else the whole root window. Nothing when the
    // server can't be asked.
    std::optional<std::vector<ScreenRegion>> monitors();

    // "桌面大小 2304×1024，显示器 (0, 0, 1280, 1024)、(1280, 0, 1024, 768)" for
    // messages; the monitors only where they don't simply fill the root window.
    std::string describe_desktop(const std::vector<ScreenRegion>& monitors);

private:
    Display* display_ = nullptr;
    std::string name_;
    // Which extensions answer, found out on first use.
    bool extensions_known_ = false;
    bool has_xinerama_ = false;
    bool has_randr_monitors_ = false;
};

// Installs this program's Xlib error handlers unless they are already the
// current ones; the replaced handlers keep serving other displays.
void install_x11_error_handlers();

// A window's one 32-bit CARDINAL property (a process id, a mark); absent when
// the window has none of that shape.
std::optional<long> cardinal_property(Display* display, Window window, Atom property);

}  // namespace blankwatch
