#pragma once

#include <optional>
#include <vector>

#include <QAbstractNativeEventFilter>

#include "platform/screen_types.h"

class QWidget;

namespace blankwatch {

// Where the window system put the primary button's last press and release on
// the watched windows, in physical root-window pixels (see native_button_event).
// Records only while it exists.
class NativeButtonPositions : public QAbstractNativeEventFilter {
public:
    NativeButtonPositions();
    ~NativeButtonPositions() override;
    NativeButtonPositions(const NativeButtonPositions&) = delete;
    NativeButtonPositions& operator=(const NativeButtonPositions&) = delete;

    // Records the events the window system reports on `window` as well; it must
    // outlive this object.
    void watch(const QWidget& window);

    // The position of the press (release) Qt is delivering now, if the window
    // system reported one; each is handed out once.
    std::optional<ScreenPoint> take_press();
    std::optional<ScreenPoint> take_release();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    std::vector<const QWidget*> windows_;
    std::optional<ScreenPoint> press_;
    std::optional<ScreenPoint> release_;
};

}  // namespace blankwatch
