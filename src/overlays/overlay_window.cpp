#include "overlays/overlay_window.h"

#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/compositor.h"

namespace blankwatch {

namespace {

constexpr double OVERLAY_OPACITY = 0.3;

// Lets windows uncovered by an overlay that just closed repaint themselves, so a
// still image taken now shows them rather than the old overlay.
void let_screen_settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// Without a compositor, opacity does nothing: paint a still image of the screen
// beneath the same tint instead, so the overlay looks as a translucent one would.
// The program's own windows are taken out of the picture, the control window too:
// the user frames what the marking application shows beneath them.
void paint_screen_beneath(QWidget& window, QScreen& screen)
{
    QList<std::pair<QPointer<QWidget>, QPoint>> hidden;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &window && other->isVisible()) {
            hidden.append({other, other->geometry().topLeft()});
            other->hide();
        }
    }
    let_screen_settle();
    const QPixmap still = screen.grabWindow(0);
    for (const auto& [other, at] : hidden) {
        if (other) {
            // An explicit position makes the window manager put the window back
            // where it was instead of placing it anew.
            if (QWindow* handle = other->windowHandle()) {
                handle->setPosition(at);
            }
            other->show();
        }
    }
    if (still.isNull()) {
        return;
    }
    QPixmap blended = still;
    {
        QPainter painter(&blended);
        QColor tint = window.palette().color(QPalette::Window);
        tint.setAlphaF(OVERLAY_OPACITY);
        painter.fillRect(QRect(QPoint(0, 0), blended.deviceIndependentSize().toSize()), tint);
    }
    QPalette palette = window.palette();
    palette.setBrush(QPalette::Window, QBrush(blended));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setWindowOpacity(1.0);
}

// Ends a local loop once the window is exposed, or once it is hidden or closed
// (then it never will be).
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWidget& window, QEventLoop& loop) : window_(window), loop_(loop) {}

    bool done() const
    {
        const QWindow* handle = window_.windowHandle();
        return !window_.isVisible() || (handle != nullptr && handle->isExposed());
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
        case QEvent::Hide:
        case QEvent::Close:
            // Qt updates the exposed state after its filters have seen the event.
            QMetaObject::invokeMethod(this, [this] { if (done()) loop_.quit(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget& window_;
    QEventLoop& loop_;
};

// True once the window is on screen; false when it was hidden or closed first,
// or the window system never exposed it.
bool wait_until_exposed(QWidget& window)
{
    QEventLoop loop;
    ExposeWatch watch(window, loop);
    if (!watch.done()) {
        window.installEventFilter(&watch);
        if (QWindow* handle = window.windowHandle()) {
            handle->installEventFilter(&watch);
        }
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        window.removeEventFilter(&watch);
        if (QWindow* handle = window.windowHandle()) {
            handle->removeEventFilter(&watch);
        }
    }
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle != nullptr && handle->isExposed();
}

}  // namespace

QScreen* overlay_screen() { return QGuiApplication::primaryScreen(); }

void prepare_overlay(QWidget& window, QScreen& screen)
{
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowOpacity(OVERLAY_OPACITY);
    // Without a window manager the full-screen state alone leaves the window at
    // its default size, so place it on the screen explicitly as well.
    window.setGeometry(screen.geometry());
}

void show_overlay(QWidget& window, QScreen& screen)
{
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        handle->setScreen(&screen);
    }
    window.setGeometry(screen.geometry());
    if (!desktop_blends_windows()) {
        paint_screen_beneath(window, screen);
    }
    window.showFullScreen();
    window.raise();
    window.activateWindow();
    // A grab only takes once the window is on screen; before that the server
    // refuses it and a press could reach whatever lies beneath.
    if (!wait_until_exposed(window)) {
        return;
    }
    window.grabKeyboard();
    window.grabMouse();
}

}  // namespace blankwatch
