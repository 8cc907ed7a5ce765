#pragma once

class QScreen;
class QWidget;

namespace blankwatch {

// The primary screen, which both overlays cover.
QScreen* overlay_screen();

// Makes `window` a frameless, stay-on-top, translucent cover of `screen`.
void prepare_overlay(QWidget& window, QScreen& screen);

// Shows the overlay and takes keyboard and pointer, so Escape and the press reach
// it even when another window holds the focus or lies above it.
void show_overlay(QWidget& window, QScreen& screen);

// Runs a local event loop until `window` emits closed(); the program's other
// windows keep being served meanwhile.
template <typename Window>
void run_until_closed(Window& window);

}  // namespace blankwatch

#include <QEventLoop>

namespace blankwatch {

template <typename Window>
void run_until_closed(Window& window)
{
    QEventLoop loop;
    QObject::connect(&window, &Window::closed, &loop, &QEventLoop::quit);
    if (window.isVisible()) {
        loop.exec();
    }
}

}  // namespace blankwatch
