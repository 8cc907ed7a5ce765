#include "app/region_snapshot.h"

#include <exception>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "overlays/screen_mapping.h"
#include "platform/desktop_parts.h"

namespace blankwatch {

namespace {

// How often, and at most how long, to look whether the screen beneath the hidden
// windows has been repainted.
constexpr int LOOK_INTERVAL_MS = 12;
constexpr int LOOK_LIMIT_MS = 500;

struct HiddenWindow {
    QPointer<QWidget> widget;
    QPoint position;  // where to put it back
};

// The frame of a window in physical screen pixels.
ScreenRegion physical_frame(const QWidget& widget)
{
    const QRect frame = widget.frameGeometry();
    const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
    const ScreenPoint a = to_physical(QPointF(frame.topLeft()), *screen);
    const ScreenPoint b = to_physical(QPointF(frame.topLeft() + QPoint(frame.width(), frame.height())), *screen);
    return region_between(a, b);
}

bool overlaps(const ScreenRegion& a, const ScreenRegion& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool is_exposed(const QWidget& widget)
{
    const QWindow* handle = widget.windowHandle();
    return handle != nullptr && handle->isExposed();
}

QImage image_of(const BgrxFrame& frame)
{
    // B, G, R, X bytes are Qt's RGB32 on a little-endian machine; the copy owns its pixels.
    return QImage(frame.data, frame.width, frame.height, static_cast<qsizetype>(frame.stride), QImage::Format_RGB32)
        .copy();
}

// Runs the event loop until the hidden windows are off the screen and the region
// has been repainted by its owner: it differs from what our windows showed and
// holds still between two looks. A region whose pixels beneath happen to equal
// our window's is taken once the time is up.
QImage capture_uncovered(ScreenCapture& capture, const ScreenRegion& region, const QImage& covered,
                         const std::vector<HiddenWindow>& hidden)
{
    QImage last;
    QImage result;
    std::exception_ptr failure;
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    look.setInterval(LOOK_INTERVAL_MS);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        bool gone = true;
        for (const HiddenWindow& window : hidden) {
            gone = gone && !(window.widget && is_exposed(*window.widget));
        }
        const bool out_of_time = waited.elapsed() >= LOOK_LIMIT_MS;
        if (!gone && !out_of_time) {
            return;
        }
        QImage now;
        try {
            now = image_of(capture.capture(region));
        } catch (...) {
            // Thrown on after the loop: not through Qt's event handling.
            failure = std::current_exception();
            loop.quit();
            return;
        }
        if ((now != covered && now == last) || out_of_time) {
            result = std::move(now);
            loop.quit();
            return;
        }
        last = std::move(now);
    });
    look.start();
    loop.exec();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

}  // namespace

QImage snapshot_region(const ScreenRegion& region, const std::vector<QWidget*>& our_windows)
{
    const DesktopParts io = open_desktop_parts();
    std::vector<HiddenWindow> hidden;
    for (QWidget* window : our_windows) {
        if (window != nullptr && window->isVisible() && overlaps(physical_frame(*window), region)) {
            hidden.push_back({window, window->geometry().topLeft()});
        }
    }
    if (hidden.empty()) {
        return image_of(io.capture->capture(region));
    }

    const QImage covered = image_of(io.capture->capture(region));
    for (const HiddenWindow& window : hidden) {
        window.widget->hide();
    }
    struct PutBack {
        std::vector<HiddenWindow>& hidden;
        ~PutBack()
        {
            for (const HiddenWindow& window : hidden) {
                if (window.widget) {
                    // An explicit position makes the window manager put the window
                    // back where it was instead of placing it anew.
                    if (QWindow* handle = window.widget->windowHandle()) {
                        handle->setPosition(window.position);
                    }
                    window.widget->show();
                }
            }
        }
    } put_back{hidden};
    return capture_uncovered(*io.capture, region, covered, hidden);
}

}  // namespace blankwatch
