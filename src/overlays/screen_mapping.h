#pragma once

#include <optional>

#include <QPointF>

#include "platform/screen_types.h"

class QScreen;
class QWidget;

namespace blankwatch {

// Physical root-window pixels of a position given relative to `window`, a window
// that covers `screen`. Qt keeps each screen's origin in device pixels and scales
// only the offset from it, hence origin + (logical - origin) * ratio.
ScreenPoint to_physical(const QPointF& local, const QWidget& window, const QScreen& screen);

// The window system's own position of the event when it reported one (exact at
// any scale), otherwise the one mapped from Qt's logical position.
ScreenPoint to_physical(const QPointF& local, const std::optional<ScreenPoint>& reported, const QWidget& window,
                        const QScreen& screen);

// The rectangle spanned by two corners: the column and row of the far corner lie
// just outside it, so a drag from x = 10 to x = 20 covers columns 10 to 19.
ScreenRegion region_between(const ScreenPoint& a, const ScreenPoint& b);

}  // namespace blankwatch
