#include "overlays/overlay_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace blankwatch {

namespace {
constexpr double OVERLAY_OPACITY = 0.3;
}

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
    window.showFullScreen();
    window.raise();
    window.activateWindow();
    window.grabKeyboard();
    window.grabMouse();
}

}  // namespace blankwatch
