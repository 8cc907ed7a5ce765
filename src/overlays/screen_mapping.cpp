#include "overlays/screen_mapping.h"

#include <algorithm>
#include <cmath>

#include <QScreen>
#include <QWidget>

namespace blankwatch {

ScreenPoint to_physical(const QPointF& local, const QWidget& window, const QScreen& screen)
{
    const QPointF logical = QPointF(window.mapToGlobal(QPoint(0, 0))) + local;
    const QPointF origin = screen.geometry().topLeft();
    const double ratio = screen.devicePixelRatio();
    const QPointF physical = origin + (logical - origin) * ratio;
    return {static_cast<int>(std::lround(physical.x())), static_cast<int>(std::lround(physical.y()))};
}

ScreenPoint to_physical(const QPointF& local, const std::optional<ScreenPoint>& reported, const QWidget& window,
                        const QScreen& screen)
{
    return reported ? *reported : to_physical(local, window, screen);
}

ScreenRegion region_between(const ScreenPoint& a, const ScreenPoint& b)
{
    const int x1 = std::min(a.x, b.x);
    const int y1 = std::min(a.y, b.y);
    const int x2 = std::max(a.x, b.x);
    const int y2 = std::max(a.y, b.y);
    return {x1, y1, x2 - x1, y2 - y1};
}

}  // namespace blankwatch
