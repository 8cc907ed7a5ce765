#pragma once

#include <vector>

#include <QImage>

#include "platform/screen_types.h"

class QWidget;

namespace blankwatch {

// The screen's pixels in `region` as the marking application shows them: those
// of `our_windows` that lie over the region are hidden for the capture and put
// back afterwards. Throws PlatformError when the region can't be read.
QImage snapshot_region(const ScreenRegion& region, const std::vector<QWidget*>& our_windows);

}  // namespace blankwatch
