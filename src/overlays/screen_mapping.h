#pragma once

#include <QList>
#include <QPointF>

#include "platform/screen_types.h"

class QScreen;

namespace blankwatch {

// Qt's global coordinates are logical pixels, but it keeps each screen's origin
// in device pixels and scales only the offset from it. So a global point maps
// to physical root-window pixels as origin + (logical - origin) * ratio, with
// the origin and ratio of the screen that holds the point.
ScreenPoint to_physical(const QPointF& global, const QScreen& screen);

// The inverse: where physical point `physical` lies in Qt's global
// coordinates, measured from the origin of `screen`.
QPointF to_logical(const ScreenPoint& physical, const QScreen& screen);

// The one of `screens` whose logical geometry holds `global`, or nullptr.
QScreen* screen_holding(const QPointF& global, const QList<QScreen*>& screens);

// The rectangle spanned by two corners: the column and row of the far corner lie
// just outside it, so a drag from x = 10 to x = 20 covers columns 10 to 19.
ScreenRegion region_between(const ScreenPoint& a, const ScreenPoint& b);

}  // namespace blankwatch
