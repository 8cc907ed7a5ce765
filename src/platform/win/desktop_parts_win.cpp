#include <memory>

#include "platform/desktop_parts.h"
#include "platform/win/beep_tone_player.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/send_input_click.h"

namespace blankwatch {

DesktopParts open_desktop_parts()
{
    DesktopParts parts;
    parts.capture = std::make_unique<GdiScreenCapture>();
    parts.click = std::make_unique<SendInputClick>();
    parts.tone = std::make_unique<BeepTonePlayer>();
    parts.windows = open_window_stack();
    return parts;
}

}  // namespace blankwatch
