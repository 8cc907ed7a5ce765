#include <memory>

#include "platform/desktop_io.h"
#include "platform/x11/alsa_tone_player.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "platform/x11/x11_screen_capture.h"

namespace blankwatch {

DesktopIo open_desktop_io()
{
    // The worker's own connection: the toolkit's belongs to the UI thread.
    auto connection = std::make_shared<X11Connection>();
    DesktopIo io;
    io.capture = std::make_unique<X11ScreenCapture>(connection);
    io.click = std::make_unique<X11PointerClick>(connection);
    io.tone = std::make_unique<AlsaTonePlayer>();
    return io;
}

}  // namespace blankwatch
