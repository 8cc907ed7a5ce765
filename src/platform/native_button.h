#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>

#include "platform/screen_types.h"

namespace blankwatch {

// A primary-button press or release as the window system reported it. Qt hands
// widgets positions rounded to whole logical pixels, so at a fractional scale
// (1.5) a position can be a physical pixel off; the native event has the exact one.
struct NativeButtonEvent {
    bool press = false;
    ScreenPoint at;  // physical root-window pixels
};

// Reads a native event as a QAbstractNativeEventFilter receives it (its type name
// and message). Nothing unless it is a press or release of the primary button on
// the window with native id `window`. Call on the UI thread only.
std::optional<NativeButtonEvent> native_button_event(const QByteArray& type, const void* message,
                                                     std::uintptr_t window);

}  // namespace blankwatch
