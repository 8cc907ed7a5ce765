#include "overlays/screen_mapping.h"

#include <algorithm>
#include <cmath>

#include <QScreen>

namespace blankwatch {

ScreenPoint to_physical(const QPointF& global, const QScreen& screen)
{
    const QPointF origin = screen.geometry().topLeft();
    const QPointF physical = origin + (global - origin) * screen.devicePixelRatio();
    return {static_cast<int>(std::lround(physical.x())), static_cast<int>(std::lround(physical.y()))};
}

QPointF to_logical(const ScreenPoint& physical, const QScreen& screen)
{
    const QPointF origin = screen.geometry().topLeft();
    return origin + (QPointF(physical.x, physical.y) - origin) / screen.devicePixelRatio();
}

QScreen* screen_holding(const QPointF& global, const QList<QScreen*>& screens)
{
    // QRectF::contains includes the far edges, which belong to the neighbour.
    const auto holds = [&global](const QScreen* screen) {
        const QRectF area = screen->geometry();
        return global.x() >= area.left() && global.x() < area.left() + area.width() && global.y() >= area.top() &&
               global.y() < area.top() + area.height();
    };
    const auto found = std::find_if(screens.begin(), screens.end(), holds);
    return found == screens.end() ? nullptr : *found;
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
