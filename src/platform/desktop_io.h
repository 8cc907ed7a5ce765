#pragma once

#include <memory>

#include "platform/pointer_click.h"
#include "platform/screen_capture.h"
#include "platform/tone.h"

namespace blankwatch {

// The desktop-bound operations one worker uses. Capture and click share the
// worker's own display connection; open and use them on that one thread. The
// tone shares nothing with them and may be played on a thread of its own.
struct DesktopIo {
    std::unique_ptr<ScreenCapture> capture;
    std::unique_ptr<PointerClick> click;
    std::unique_ptr<TonePlayer> tone;
};

// Implemented once per platform. Throws PlatformError when the desktop can't be reached.
DesktopIo open_desktop_io();

// A screen capture of its own (on X11 with its own display connection), for a
// snapshot taken on the thread that opens it. Throws PlatformError.
std::unique_ptr<ScreenCapture> open_screen_capture();

}  // namespace blankwatch
