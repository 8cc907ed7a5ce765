#include "platform/native_button.h"

#include <cstddef>
#include <cstring>

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace blankwatch {

namespace {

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

int query_xinput_opcode()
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

int xinput_opcode()
{
    static const int opcode = query_xinput_opcode();
    return opcode;
}

}  // namespace

std::optional<NativeButtonEvent> native_button_event(const QByteArray& type, const void* message,
                                                     std::uintptr_t window)
{
    if (type != "xcb_generic_event_t" || window == 0) {
        return std::nullopt;
    }
    const auto* bytes = static_cast<const unsigned char*>(message);
    const std::uint8_t response_type = bytes[0] & 0x7f;
    if (response_type == CORE_BUTTON_PRESS || response_type == CORE_BUTTON_RELEASE) {
        CoreButtonEvent event;
        std::memcpy(&event, bytes, sizeof event);
        if (event.event != window || event.detail != PRIMARY_BUTTON) {
            return std::nullopt;
        }
        return NativeButtonEvent{response_type == CORE_BUTTON_PRESS, ScreenPoint{event.root_x, event.root_y}};
    }
    if (response_type != GENERIC_EVENT) {
        return std::nullopt;
    }
    const int opcode = xinput_opcode();
    if (opcode < 0 || bytes[1] != opcode) {
        return std::nullopt;
    }
    std::uint16_t event_type = 0;
    std::memcpy(&event_type, bytes + offsetof(XInput2ButtonEvent, event_type), sizeof event_type);
    const bool press = event_type == XI_BUTTON_PRESS;
    if (!press && event_type != XI_BUTTON_RELEASE) {
        return std::nullopt;
    }
    // Only now is the event known to be long enough for the whole layout.
    XInput2ButtonEvent event;
    std::memcpy(&event, bytes, sizeof event);
    if (event.event != window || event.detail != PRIMARY_BUTTON) {
        return std::nullopt;
    }
    // The pixel under the hotspot: the whole part, rounded down.
    return NativeButtonEvent{press, ScreenPoint{event.root_x >> 16, event.root_y >> 16}};
}

}  // namespace blankwatch
