#pragma once

#include <string>

namespace blankwatch {

// Process-wide settings that must come before any window or capture: on Windows,
// per-monitor DPI awareness so that every coordinate is a physical pixel. Throws
// PlatformError (Chinese message) when that can't be had.
void prepare_process_for_desktop();

// Throws PlatformError (Chinese message) when this session's screen can't be read
// and clicked as the program needs: no display, or a Wayland session where capture
// would see black and clicks would reach nothing.
void check_desktop_session();

// Names the desktop this process shows on, for the lock that keeps a second
// start by the same user away from it: every start on one desktop gets the same
// key, starts on other desktops another. Only [A-Za-z0-9._-], so it fits in a
// file name. X11: the display of $DISPLAY with the screen left out (":0",
// ":0.0", "unix:0" and "unix:0.1" are one desktop; "host:0" is another).
// Windows: the session and the window station and desktop of the process.
// Throws PlatformError (Chinese message) when there is no desktop to name.
std::string desktop_instance_key();

}  // namespace blankwatch
