#include "overlays/region_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include "overlays/overlay_window.h"
#include "overlays/screen_mapping.h"
#include "platform/console.h"

namespace blankwatch {

RubberBandSurface::RubberBandSurface(QWidget* parent) : QWidget(parent)
{
    // The overlay keeps receiving the pointer; the surface only paints.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
}

void RubberBandSurface::clear()
{
    drawn_.reset();
    update();
}

void RubberBandSurface::draw_rectangle(const QRect& rect)
{
    drawn_ = rect;
    update();
}

void RubberBandSurface::paintEvent(QPaintEvent*)
{
    if (!drawn_) {
        return;
    }
    QPainter painter(this);
    QPen pen(Qt::red);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*drawn_);
}

RegionOverlay::RegionOverlay(QScreen* screen) : screen_(screen), native_(*this)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("框选试卷区域"));
    prepare_overlay(*this, *screen_);
}

void RegionOverlay::on_press(const QPointF& position, std::optional<ScreenPoint> physical)
{
    start_ = position;
    start_physical_ = to_physical(position, physical, *this, *screen_);
    delete rect_;
    rect_ = new RubberBandSurface(this);
    rect_->setGeometry(0, 0, width(), height());
    rect_->show();
    // The pointer turns into a crosshair only from the press on.
    setCursor(Qt::CrossCursor);
}

void RegionOverlay::on_drag(const QPointF& position)
{
    if (rect_ == nullptr || !start_) {
        return;
    }
    rect_->clear();
    rect_->draw_rectangle(QRectF(*start_, position).normalized().toRect());
}

void RegionOverlay::on_release(const QPointF& position, std::optional<ScreenPoint> physical)
{
    if (start_) {
        region_ = region_between(*start_physical_, to_physical(position, physical, *this, *screen_));
    }
    close();
}

void RegionOverlay::on_escape() { close(); }

void RegionOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        on_press(event->position(), native_.take_press());
    }
}

void RegionOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        on_drag(event->position());
    }
}

void RegionOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        on_release(event->position(), native_.take_release());
    }
}

void RegionOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        on_escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegionOverlay::closeEvent(QCloseEvent* event)
{
    releaseKeyboard();
    releaseMouse();
    QWidget::closeEvent(event);
    emit closed();
}

std::optional<ScreenRegion> run_region_overlay()
{
    QScreen* screen = overlay_screen();
    RegionOverlay overlay(screen);
    show_overlay(overlay, *screen);
    run_until_closed(overlay);
    return overlay.region();
}

ScreenRegion select_region()
{
    for (;;) {
        const std::optional<ScreenRegion> region = run_region_overlay();
        if (region && region->width > 0 && region->height > 0) {
            return *region;
        }
        print_line("未选择有效区域，请重新框选...");
    }
}

}  // namespace blankwatch
