#include "app/region_snapshot.h"

#include <QWidget>

#include "app/window_placement.h"
#include "overlays/screen_beneath.h"
#include "platform/desktop_io.h"

namespace blankwatch {

namespace {

bool overlaps(const ScreenRegion& a, const ScreenRegion& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

QImage image_of(const BgrxFrame& frame)
{
    // B, G, R, X bytes are Qt's RGB32 on a little-endian machine; the copy owns its pixels.
    return QImage(frame.data, frame.width, frame.height, static_cast<qsizetype>(frame.stride), QImage::Format_RGB32)
        .copy();
}

}  // namespace

QImage snapshot_region(const ScreenRegion& region, const std::vector<QWidget*>& our_windows)
{
    const DesktopIo io = open_desktop_io();
    std::vector<QWidget*> over;
    for (QWidget* window : our_windows) {
        if (window != nullptr && window->isVisible() && overlaps(physical_frame(*window), region)) {
            over.push_back(window);
        }
    }
    if (over.empty()) {
        return image_of(io.capture->capture(region));
    }
    QImage image;
    with_windows_hidden(over, SAMPLE_REPAINT_LIMIT_MS, [&] { image = image_of(io.capture->capture(region)); });
    return image;
}

}  // namespace blankwatch
