#include "overlays/point_picker.h"

#include <QMouseEvent>

#include "overlays/overlay_window.h"
#include "overlays/screen_mapping.h"

namespace blankwatch {

PointPickerOverlay::PointPickerOverlay(QScreen* screen, ClickHandler on_click)
    : screen_(screen), native_(*this), on_click_(std::move(on_click))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    prepare_overlay(*this, *screen_);
}

void PointPickerOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || picked_) {
        return;
    }
    picked_ = true;
    on_click_(to_physical(event->position(), native_.take_press(), *this, *screen_), *this);
}

void PointPickerOverlay::closeEvent(QCloseEvent* event)
{
    releaseKeyboard();
    releaseMouse();
    QWidget::closeEvent(event);
    emit closed();
}

bool run_point_picker(PointPickerOverlay::ClickHandler on_click)
{
    QScreen* screen = overlay_screen();
    PointPickerOverlay overlay(screen, std::move(on_click));
    show_overlay(overlay, *screen);
    run_until_closed(overlay);
    return overlay.picked();
}

}  // namespace blankwatch
