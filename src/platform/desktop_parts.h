#pragma once

#include <memory>

#include "platform/pointer_click.h"
#include "platform/screen_capture.h"
#include "platform/tone.h"
#include "platform/window_stack.h"

namespace blankwatch {

// The platform's parts of one worker's desktop. Capture and click share the
// worker's own display connection; open and use them on that one thread. The
// tone shares nothing with them and may be played on a thread of its own.
struct DesktopParts {
    std::unique_ptr<ScreenCapture> capture;
    std::unique_ptr<PointerClick> click;
    std::unique_ptr<TonePlayer> tone;
    std::unique_ptr<WindowStack> windows;  // on the worker's connection, like capture and click
};

// Implemented once per platform. Throws PlatformError when the desktop can't be reached.
DesktopParts open_desktop_parts();

}  // namespace blankwatch
