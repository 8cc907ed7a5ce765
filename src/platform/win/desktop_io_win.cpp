#include <memory>

#include "platform/desktop_io.h"
#include "platform/win/beep_tone_player.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/send_input_click.h"

namespace blankwatch {

DesktopIo open_desktop_io()
{
    DesktopIo io;
    io.capture = std::make_unique<GdiScreenCapture>();
    io.click = std::make_unique<SendInputClick>();
    io.tone = std::make_unique<BeepTonePlayer>();
    return io;
}

}  // namespace blankwatch
