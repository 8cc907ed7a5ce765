#pragma once

#include <optional>

#include <QWidget>

#include "overlays/native_pointer.h"
#include "platform/screen_types.h"

class QScreen;

namespace blankwatch {

// Where the rubber band is drawn; it covers the whole overlay.
class RubberBandSurface : public QWidget {
    Q_OBJECT
public:
    explicit RubberBandSurface(QWidget* parent);
    void clear();
    void draw_rectangle(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QRect> drawn_;
};

// One framing run: a translucent full-screen window on the primary screen.
// Its state is dropped with the window.
class RegionOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RegionOverlay(QScreen* screen);

    // Positions are relative to the overlay, in Qt's logical pixels; `physical`,
    // where the window system reported it, is the same point exactly.
    void on_press(const QPointF& position, std::optional<ScreenPoint> physical = std::nullopt);
    void on_drag(const QPointF& position);
    void on_release(const QPointF& position, std::optional<ScreenPoint> physical = std::nullopt);
    void on_escape();

    // Set by a release that followed a press; physical screen pixels.
    const std::optional<ScreenRegion>& region() const { return region_; }
    RubberBandSurface* rect() const { return rect_; }

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QScreen* screen_;
    NativeButtonPositions native_;
    std::optional<QPointF> start_;
    std::optional<ScreenPoint> start_physical_;
    RubberBandSurface* rect_ = nullptr;
    std::optional<ScreenRegion> region_;
};

// Runs one overlay modally (other windows keep being served) and returns what
// it was closed with.
std::optional<ScreenRegion> run_region_overlay();

// Returns only with a region of positive width and height, opening fresh
// overlays as often as needed.
ScreenRegion select_region();

}  // namespace blankwatch
