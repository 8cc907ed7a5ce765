#pragma once

#include <functional>

#include <QWidget>

#include "overlays/native_pointer.h"
#include "platform/screen_types.h"

class QScreen;

namespace blankwatch {

// The translucent full-screen cover on which one press of the primary button
// picks the zero-score point. No title, no pointer shape of its own.
class PointPickerOverlay : public QWidget {
    Q_OBJECT
public:
    // Gets the point in physical screen pixels, and the overlay so it can close it
    // at the right moment.
    using ClickHandler = std::function<void(const ScreenPoint&, PointPickerOverlay&)>;

    PointPickerOverlay(QScreen* screen, ClickHandler on_click);

    bool picked() const { return picked_; }

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QScreen* screen_;
    NativeButtonPositions native_;
    ClickHandler on_click_;
    bool picked_ = false;
};

// Runs one pick modally; `on_click` must close the overlay. Returns whether a
// point was picked: false when something else closed the overlay.
bool run_point_picker(PointPickerOverlay::ClickHandler on_click);

}  // namespace blankwatch
