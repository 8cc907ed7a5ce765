#include "platform/native_button.h"

#include "platform/win/windows_include.h"

namespace blankwatch {

std::optional<NativeButtonEvent> native_button_event(const QByteArray& type, const void* message,
                                                     std::uintptr_t window)
{
    if ((type != "windows_generic_MSG" && type != "windows_dispatcher_MSG") || window == 0) {
        return std::nullopt;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (reinterpret_cast<std::uintptr_t>(msg->hwnd) != window) {
        return std::nullopt;
    }
    // With per-monitor awareness the message's screen point is in physical pixels.
    if (msg->message != WM_LBUTTONDOWN && msg->message != WM_LBUTTONUP) {
        return std::nullopt;
    }
    return NativeButtonEvent{msg->message == WM_LBUTTONDOWN, ScreenPoint{msg->pt.x, msg->pt.y}};
}

}  // namespace blankwatch
