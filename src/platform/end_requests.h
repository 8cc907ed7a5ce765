#pragma once

#include <functional>

namespace blankwatch {

// Calls `request` when the system asks the program to end: SIGTERM, SIGINT or
// SIGHUP (a closed terminal, Ctrl+C) on X11; Ctrl+C, Ctrl+Break or a closed
// console on Windows. It runs on a thread of its own, never inside a signal
// handler, so it may post to the UI thread. A second request while the first is
// still being served ends the process at once. Call once, before any other
// thread is started: on X11 the signals are blocked for every thread made later.
void catch_end_requests(std::function<void()> request);

}  // namespace blankwatch
