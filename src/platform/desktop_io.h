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

}  // namespace blankwatch
