#pragma once

#include <optional>

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include "platform/screen_types.h"

namespace blankwatch {

// Where the window system put the primary button's last press and release on one
// window, in physical root-window pixels (see native_button_event). Records only
// while it exists.
class NativeButtonPositions : public QAbstractNativeEventFilter {
public:
    explicit NativeButtonPositions(const QWidget& window);
    ~NativeButtonPositions() override;
    NativeButtonPositions(const NativeButtonPositions&) = delete;
    NativeButtonPositions& operator=(const NativeButtonPositions&) = delete;

    // The position of the press (release) Qt is delivering now, if the window
    // system reported one; each is handed out once.
    std::optional<ScreenPoint> take_press();
    std::optional<ScreenPoint> take_release();

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    std::optional<ScreenPoint> press_;
    std::optional<ScreenPoint> release_;
};

}  // namespace blankwatch
