#include "overlays/native_pointer.h"

#include <utility>

#include <QCoreApplication>

#include "platform/native_button.h"

namespace blankwatch {

NativeButtonPositions::NativeButtonPositions(const QWidget& window) : window_(window)
{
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
    if (const auto event = native_button_event(type, message, window)) {
        (event->press ? press_ : release_) = event->at;
    }
    return false;
}

}  // namespace blankwatch
