#pragma once

namespace blankwatch {

// Process-wide settings that must come before any window or capture: on Windows,
// per-monitor DPI awareness so that every coordinate is a physical pixel. Throws
// PlatformError (Chinese message) when that can't be had.
void prepare_process_for_desktop();

// Throws PlatformError (Chinese message) when this session's screen can't be read
// and clicked as the program needs: no display, or a Wayland session where capture
// would see black and clicks would reach nothing.
void check_desktop_session();

}  // namespace blankwatch
