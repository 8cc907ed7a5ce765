#include "overlays/screen_beneath.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "overlays/screen_mapping.h"

namespace blankwatch {

namespace {

// How often to look whether the screen beneath a hidden window has been repainted.
constexpr int SETTLE_INTERVAL_MS = 12;

struct HiddenWindow {
    QPointer<QWidget> widget;
    QPoint position;    // where to put it back
    QRect area;         // its frame, in global logical pixels
    QScreen* screen = nullptr;
    QImage before;      // the area as it showed with the window; null if it showed nothing
    QImage last;
    bool settled = false;
};

QImage grab_area(QScreen& screen, const QRect& area)
{
    const QRect bounded = area.intersected(screen.geometry());
    if (bounded.isEmpty()) {
        return {};
    }
    const QPoint offset = bounded.topLeft() - screen.geometry().topLeft();
    return screen.grabWindow(0, offset.x(), offset.y(), bounded.width(), bounded.height()).toImage();
}

bool is_exposed(const QWidget& widget)
{
    const QWindow* handle = widget.windowHandle();
    return handle != nullptr && handle->isExposed();
}

// Waits until the windows are off the screen and what they covered has been
// repainted: the owners of the windows beneath do that in their own time, so
// the area is looked at until it differs from what the window showed and holds
// still between two looks.
void wait_until_uncovered(std::vector<HiddenWindow>& hidden, int limit_ms)
{
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    look.setInterval(SETTLE_INTERVAL_MS);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        bool all_settled = true;
        for (HiddenWindow& window : hidden) {
            if (window.settled) {
                continue;
            }
            if (window.widget && is_exposed(*window.widget)) {
                all_settled = false;
                continue;
            }
            QImage now = grab_area(*window.screen, window.area);
            window.settled = now != window.before && now == window.last;
            window.last = std::move(now);
            all_settled = all_settled && window.settled;
        }
        if (all_settled || waited.elapsed() >= limit_ms) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
}

}  // namespace

void with_windows_hidden(const std::vector<QWidget*>& windows, int limit_ms, const std::function<void()>& while_hidden)
{
    std::vector<HiddenWindow> hidden;
    for (QWidget* other : windows) {
        if (other == nullptr || !other->isVisible()) {
            continue;
        }
        HiddenWindow window;
        window.widget = other;
        window.position = other->geometry().topLeft();
        window.area = other->frameGeometry();
        window.screen = other->screen() != nullptr ? other->screen() : QGuiApplication::primaryScreen();
        // A window that shows nothing (minimised, or not mapped yet) uncovers nothing.
        window.settled = !is_exposed(*other);
        if (!window.settled) {
            window.before = grab_area(*window.screen, window.area);
            window.settled = window.before.isNull();
        }
        hidden.push_back(std::move(window));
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
    for (HiddenWindow& window : hidden) {
        window.widget->hide();
    }
    if (std::any_of(hidden.begin(), hidden.end(), [](const HiddenWindow& window) { return !window.settled; })) {
        wait_until_uncovered(hidden, limit_ms);
    }
    while_hidden();
}

std::vector<QPixmap> grab_screens_beneath(const QList<QScreen*>& screens)
{
    const QWidgetList ours = QApplication::topLevelWidgets();
    std::vector<QPixmap> stills;
    stills.reserve(static_cast<std::size_t>(screens.size()));
    with_windows_hidden({ours.begin(), ours.end()}, OVERLAY_REPAINT_LIMIT_MS, [&] {
        for (QScreen* screen : screens) {
            stills.push_back(screen->grabWindow(0));
        }
    });
    return stills;
}

std::optional<std::vector<QPixmap>> screens_in_still(DesktopStill still, const QList<QScreen*>& screens)
{
    if (still.empty()) {
        return std::nullopt;
    }
    // The image owns the pixels from here on: a screen that shows the whole
    // desktop takes them as they are, without a copy.
    auto* pixels = new std::vector<std::uint8_t>(std::move(still.pixels));
    QImage desktop(
        pixels->data(), still.width, still.height, static_cast<qsizetype>(still.stride), QImage::Format_RGB32,
        [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, pixels);
    std::vector<QPixmap> stills;
    stills.reserve(static_cast<std::size_t>(screens.size()));
    for (QScreen* screen : screens) {
        // The screen in physical pixels, as Qt's own grab of it reads them.
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        const ScreenPoint origin = to_physical(QPointF(logical.topLeft()), *screen);
        const QRect physical(origin.x, origin.y, qRound(logical.width() * ratio), qRound(logical.height() * ratio));
        if (physical.isEmpty() || !desktop.rect().contains(physical)) {
            return std::nullopt;
        }
        QPixmap part = physical == desktop.rect() && screens.size() == 1 ? QPixmap::fromImage(std::move(desktop))
                                                                           : QPixmap::fromImage(desktop.copy(physical));
        part.setDevicePixelRatio(ratio);
        stills.push_back(std::move(part));
    }
    return stills;
}

}  // namespace blankwatch
