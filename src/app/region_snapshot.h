#pragma once

#include <vector>

#include <QImage>

#include "platform/screen_types.h"

class QWidget;

namespace blankwatch {

// The region as the screen shows it without our own windows: those of
// `our_windows` that are visible and overlap the region are hidden, the capture
// waits until the screen shows what lies beneath them, and they are shown again
// where they were. Runs on the UI thread. The image is QImage::Format_RGB32, one
// pixel per physical screen pixel of the region. Throws std::runtime_error with
// a Chinese message when the region can't be read.
QImage snapshot_region(const ScreenRegion& region, const std::vector<QWidget*>& our_windows);

}  // namespace blankwatch
