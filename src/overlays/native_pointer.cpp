#include "overlays/native_pointer.h"

#include <utility>

#include <QCoreApplication>
#include <QWidget>

#include "platform/native_button.h"

namespace blankwatch {

NativeButtonPositions::NativeButtonPositions() { QCoreApplication::instance()->installNativeEventFilter(this); }

NativeButtonPositions::~NativeButtonPositions()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

void NativeButtonPositions::watch(const QWidget& window) { windows_.push_back(&window); }

std::optional<ScreenPoint> NativeButtonPositions::take_press() { return std::exchange(press_, std::nullopt); }

std::optional<ScreenPoint> NativeButtonPositions::take_release() { return std::exchange(release_, std::nullopt); }

bool NativeButtonPositions::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    for (const QWidget* window : windows_) {
        const auto id = static_cast<std::uintptr_t>(window->internalWinId());
        if (const auto event = native_button_event(type, message, id)) {
            (event->press ? press_ : release_) = event->at;
            break;
        }
    }
    return false;
}

}  // namespace blankwatch
