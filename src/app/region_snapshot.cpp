#include "app/region_snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "overlays/screen_mapping.h"
#include "platform/desktop_io.h"
#include "platform/screen_capture.h"

namespace blankwatch {

namespace {

// How often, and at most how long, to look whether the screen under a hidden
// window shows what is beneath it.
constexpr int LOOK_INTERVAL_MS = 15;
constexpr int LOOK_LIMIT_MS = 3000;
// A window that lay under another one showed nothing of itself there: once it
// is off the screen, the area holding still over this many looks is what lies beneath.
constexpr int STILL_LOOKS = 12;

struct Hidden {
    QPointer<QWidget> widget;
    QPoint position;       // where to put it back
    ScreenRegion covered;  // the part of the region it covered, in physical pixels
    QByteArray before;     // that part as it showed with the window
    QByteArray last;
    int still = 0;  // looks in a row that saw the same pixels
    bool settled = false;
};

// The window's frame in physical pixels.
ScreenRegion physical_frame(const QWidget& widget)
{
    const QRect frame = widget.frameGeometry();
    QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const ScreenPoint top_left = to_physical(QPointF(frame.topLeft()), *screen);
    const ScreenPoint far_corner = to_physical(QPointF(frame.topLeft() + QPoint(frame.width(), frame.height())), *screen);
    return region_between(top_left, far_corner);
}

std::optional<ScreenRegion> overlap(const ScreenRegion& a, const ScreenRegion& b)
{
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) {
        return std::nullopt;
    }
    return ScreenRegion{left, top, right - left, bottom - top};
}

// The frame's pixels as bytes, rows without padding.
QByteArray bytes_of(const BgrxFrame& frame)
{
    QByteArray bytes;
    const auto row = static_cast<qsizetype>(frame.width) * 4;
    bytes.resize(row * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(bytes.data() + row * y, frame.data + frame.stride * static_cast<std::size_t>(y),
                    static_cast<std::size_t>(row));
    }
    return bytes;
}

QByteArray look(ScreenCapture& capture, const ScreenRegion& area) { return bytes_of(capture.capture(area)); }

bool is_exposed(const QWidget& widget)
{
    const QWindow* handle = widget.windowHandle();
    return handle != nullptr && handle->isExposed();
}

// Until every hidden window is off the screen and what it covered has been
// repainted by its owner: the area differs from what the window showed and
// holds still between two looks, or, where the window lay under another and
// the area never changes, holds still for STILL_LOOKS looks.
bool wait_until_uncovered(std::vector<Hidden>& hidden, ScreenCapture& capture)
{
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    QTimer timer;
    timer.setInterval(LOOK_INTERVAL_MS);
    bool all_settled = false;
    std::string failure;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        all_settled = true;
        try {
            for (Hidden& window : hidden) {
                if (window.settled) {
                    continue;
                }
                if (window.widget && is_exposed(*window.widget)) {
                    all_settled = false;
                    continue;
                }
                QByteArray now = look(capture, window.covered);
                window.still = now == window.last ? window.still + 1 : 0;
                window.settled = (now != window.before && window.still >= 1) || window.still >= STILL_LOOKS;
                window.last = std::move(now);
                all_settled = all_settled && window.settled;
            }
        } catch (const std::exception& error) {
            failure = error.what();
            all_settled = false;
            loop.quit();
            return;
        }
        if (all_settled || waited.elapsed() >= LOOK_LIMIT_MS) {
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return all_settled;
}

void show_again(const std::vector<Hidden>& hidden)
{
    for (const Hidden& window : hidden) {
        if (window.widget) {
            // An explicit position keeps the window manager from placing it anew.
            if (QWindow* handle = window.widget->windowHandle()) {
                handle->setPosition(window.position);
            }
            window.widget->show();
        }
    }
}

}  // namespace

QImage snapshot_region(const ScreenRegion& region, const std::vector<QWidget*>& our_windows)
{
    if (region.width <= 0 || region.height <= 0) {
        throw std::runtime_error("监控区域为空，无法截取画面: " + to_string(region));
    }
    std::unique_ptr<ScreenCapture> capture;
    try {
        capture = open_screen_capture();
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("无法截取监控区域的画面: ") + error.what());
    }

    std::vector<Hidden> hidden;
    try {
        for (QWidget* widget : our_windows) {
            if (widget == nullptr || !widget->isVisible()) {
                continue;
            }
            const std::optional<ScreenRegion> covered = overlap(physical_frame(*widget), region);
            if (!covered) {
                continue;
            }
            Hidden window;
            window.widget = widget;
            window.position = widget->geometry().topLeft();
            window.covered = *covered;
            // A window the window system does not show covers nothing.
            window.settled = !is_exposed(*widget);
            if (!window.settled) {
                window.before = look(*capture, *covered);
            }
            hidden.push_back(std::move(window));
        }
        for (Hidden& window : hidden) {
            window.widget->hide();
        }
        const bool waiting = std::any_of(hidden.begin(), hidden.end(), [](const Hidden& w) { return !w.settled; });
        if (waiting && !wait_until_uncovered(hidden, *capture)) {
            throw std::runtime_error("无法截取监控区域的画面：本程序的窗口挡住了监控区域，隐藏后屏幕没有及时显示其下的内容。");
        }

        const BgrxFrame frame = capture->capture(region);
        if (frame.width != region.width || frame.height != region.height || frame.data == nullptr) {
            throw std::runtime_error("截图尺寸 " + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                     " 与监控区域 " + to_string(region) + " 不符");
        }
        QImage image(frame.width, frame.height, QImage::Format_RGB32);
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* from = frame.data + frame.stride * static_cast<std::size_t>(y);
            auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < frame.width; ++x) {
                to[x] = qRgb(from[4 * x + 2], from[4 * x + 1], from[4 * x]);
            }
        }
        show_again(hidden);
        return image;
    } catch (const std::exception& error) {
        show_again(hidden);
        const std::string text = error.what();
        if (text.rfind("无法截取", 0) == 0) {
            throw std::runtime_error(text);
        }
        throw std::runtime_error("无法截取监控区域的画面: " + text);
    }
}

}  // namespace blankwatch
