#include "overlays/expose_wait.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace blankwatch {

namespace {

// Long enough for a loaded desktop to map a window; a window never exposed in
// that time is left ungrabbed rather than waited for forever.
constexpr int EXPOSE_LIMIT_MS = 2000;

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

}  // namespace

bool wait_until_exposed(QWidget& window)
{
    QEventLoop loop;
    ExposeWatch watch(window, loop);
    if (!watch.done()) {
        window.installEventFilter(&watch);
        QWindow* handle = window.windowHandle();
        if (handle != nullptr) {
            handle->installEventFilter(&watch);
        }
        QTimer::singleShot(EXPOSE_LIMIT_MS, &loop, &QEventLoop::quit);
        loop.exec();
        window.removeEventFilter(&watch);
        if (handle != nullptr) {
            handle->removeEventFilter(&watch);
        }
    }
    const QWindow* handle = window.windowHandle();
    return window.isVisible() && handle != nullptr && handle->isExposed();
}

}  // namespace blankwatch
