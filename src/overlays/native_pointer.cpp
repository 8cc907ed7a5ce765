#include "overlays/native_pointer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>

#ifdef Q_OS_WIN
#include "platform/win/windows_include.h"
#else
#include <X11/Xlib.h>
#endif

namespace blankwatch {

namespace {

#ifndef Q_OS_WIN

// The events as xcb hands them over; the XInput 2 one keeps the extra
// full_sequence word xcb inserts after the first 32 bytes.
struct CoreButtonEvent {
    std::uint8_t response_type;
    std::uint8_t detail;
    std::uint16_t sequence;
    std::uint32_t time;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
    std::int16_t root_x;
    std::int16_t root_y;
};
static_assert(offsetof(CoreButtonEvent, root_x) == 20);

struct XInput2ButtonEvent {
    std::uint8_t response_type;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t event_type;
    std::uint16_t deviceid;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
    std::uint32_t full_sequence;
    std::int32_t root_x;  // 16.16 fixed point
    std::int32_t root_y;
};
static_assert(offsetof(XInput2ButtonEvent, root_x) == 36);

constexpr std::uint8_t CORE_BUTTON_PRESS = 4;
constexpr std::uint8_t CORE_BUTTON_RELEASE = 5;
constexpr std::uint8_t GENERIC_EVENT = 35;
constexpr std::uint16_t XI_BUTTON_PRESS = 4;
constexpr std::uint16_t XI_BUTTON_RELEASE = 5;
constexpr std::uint32_t PRIMARY_BUTTON = 1;

int xinput_opcode()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return -1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return -1;
    }
    int opcode = -1;
    int event_base = 0;
    int error_base = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) != True) {
        opcode = -1;
    }
    XCloseDisplay(display);
    return opcode;
}

#endif

}  // namespace

NativeButtonPositions::NativeButtonPositions(const QWidget& window) : window_(window)
{
#ifndef Q_OS_WIN
    xinput_opcode_ = xinput_opcode();
#endif
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeButtonPositions::~NativeButtonPositions()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

std::optional<ScreenPoint> NativeButtonPositions::take_press() { return std::exchange(press_, std::nullopt); }

std::optional<ScreenPoint> NativeButtonPositions::take_release() { return std::exchange(release_, std::nullopt); }

bool NativeButtonPositions::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    const auto window = static_cast<std::uintptr_t>(window_.internalWinId());
    if (window == 0) {
        return false;
    }
#ifdef Q_OS_WIN
    if (type != "windows_generic_MSG" && type != "windows_dispatcher_MSG") {
        return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (reinterpret_cast<std::uintptr_t>(msg->hwnd) != window) {
        return false;
    }
    // With per-monitor awareness the message's screen point is in physical pixels.
    if (msg->message == WM_LBUTTONDOWN) {
        press_ = ScreenPoint{msg->pt.x, msg->pt.y};
    } else if (msg->message == WM_LBUTTONUP) {
        release_ = ScreenPoint{msg->pt.x, msg->pt.y};
    }
#else
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(message);
    const std::uint8_t response_type = bytes[0] & 0x7f;
    if (response_type == CORE_BUTTON_PRESS || response_type == CORE_BUTTON_RELEASE) {
        CoreButtonEvent event;
        std::memcpy(&event, bytes, sizeof event);
        if (event.event != window || event.detail != PRIMARY_BUTTON) {
            return false;
        }
        const ScreenPoint at{event.root_x, event.root_y};
        (response_type == CORE_BUTTON_PRESS ? press_ : release_) = at;
    } else if (response_type == GENERIC_EVENT && xinput_opcode_ >= 0 && bytes[1] == xinput_opcode_) {
        std::uint16_t event_type = 0;
        std::memcpy(&event_type, bytes + offsetof(XInput2ButtonEvent, event_type), sizeof event_type);
        const bool press = event_type == XI_BUTTON_PRESS;
        if (!press && event_type != XI_BUTTON_RELEASE) {
            return false;
        }
        // Only now is the event known to be long enough for the whole layout.
        XInput2ButtonEvent event;
        std::memcpy(&event, bytes, sizeof event);
        if (event.event != window || event.detail != PRIMARY_BUTTON) {
            return false;
        }
        // The pixel under the hotspot: the whole part, rounded down.
        const ScreenPoint at{event.root_x >> 16, event.root_y >> 16};
        (press ? press_ : release_) = at;
    }
#endif
    return false;
}

}  // namespace blankwatch
