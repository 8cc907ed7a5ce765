#include <memory>

#include "platform/desktop_parts.h"
#include "platform/x11/alsa_tone_player.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "platform/x11/x11_screen_capture.h"
#include "platform/x11/x11_window_stack.h"

namespace blankwatch {

DesktopParts open_desktop_parts()
{
    // The worker's own connection: the toolkit's belongs to the UI thread.
    auto connection = std::make_shared<X11Connection>();
    DesktopParts parts;
    parts.capture = std::make_unique<X11ScreenCapture>(connection);
    parts.click = std::make_unique<X11PointerClick>(connection);
    parts.tone = std::make_unique<AlsaTonePlayer>();
    parts.windows = std::make_unique<X11WindowStack>(connection);
    return parts;
}

}  // namespace blankwatch
