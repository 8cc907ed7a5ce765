#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QPixmap>
#include <QWidget>

#include "overlays/native_pointer.h"
#include "platform/desktop_still.h"
#include "platform/screen_types.h"

class QLabel;
class QScreen;

namespace blankwatch {

// One window of an overlay, covering one screen: the toolkit's window colour at
// opacity 0.3 over the screen, or, where the desktop blends no windows, a still
// image of the screen beneath under the same tint.
class OverlayPane : public QWidget {
    Q_OBJECT
public:
    OverlayPane(QScreen* screen, bool translucent);

    QScreen* covered_screen() const { return screen_; }
    bool translucent() const { return translucent_; }
    QColor tint() const;
    bool shows_still() const { return !still_.isNull(); }

    // Tints `still` in place and paints it instead of the translucent tint.
    void show_still(QPixmap still);
    void drop_still();

    // Full screen on its screen; the window manager alone would leave it at
    // its default size where there is none.
    void show_on_screen();

    // Where a physical point lies on this window, in its logical pixels.
    QPointF to_local(const ScreenPoint& physical) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScreen* screen_;
    bool translucent_;
    QPixmap still_;
};

// What the region overlay and the point picker share: a pane on every screen,
// closing as one; the keyboard and the pointer held by the pane under the
// pointer, which is this window and shows the hint; and the primary button's
// positions in physical pixels wherever on the desktop it is used.
class OverlayBase : public OverlayPane {
    Q_OBJECT
public:
    ~OverlayBase() override;

    // Shows every pane and takes keyboard and pointer, so Escape and the press
    // reach the overlay even when another window holds the focus or lies above it.
    void open();
    // What open() shows beneath the tint on a desktop that blends no windows,
    // instead of reading the screen: a still read while no window of the
    // program showed. Used only while none shows still.
    void show_desktop_still(DesktopStill still) { desktop_still_ = std::move(still); }

    bool is_open() const { return isVisible() && !closed_; }
    // Closed by anything but the user's answer (a release, a click, Escape): the
    // window manager's close, Alt+F4, the application closing its windows.
    bool closed_by_window_system() const { return closed_ && !answered_; }

    // This window first, then the panes of the other screens.
    const QList<OverlayPane*>& panes() const { return panes_; }
    // Made once the overlay is on the screen; none before.
    QLabel* hint_label() const { return hint_; }

signals:
    void closed();

protected:
    OverlayBase(const QString& title, const QString& hint);

    // Closes the overlay with the user's answer.
    void finish();
    // A pane stops showing the hint once the user is at work.
    void hide_hint();

    // The primary button and the pointer anywhere on the desktop, in physical
    // screen pixels.
    virtual void pointer_pressed(const ScreenPoint& at) = 0;
    virtual void pointer_dragged(const ScreenPoint& at);
    virtual void pointer_released(const ScreenPoint& at);
    virtual void escape_pressed() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold_grabs();
    void show_hint();
    // Keeps the hint away from the pointer: at the top, or at the bottom while
    // the pointer is near the top.
    void dodge_pointer(const QPointF& global);
    bool handle_mouse(QMouseEvent& event, const OverlayPane& receiver);
    bool handle_key(QKeyEvent& event);
    ScreenPoint physical_of(const QMouseEvent& event, const OverlayPane& receiver,
                            const std::optional<ScreenPoint>& reported) const;

    std::vector<std::unique_ptr<OverlayPane>> covers_;
    QList<OverlayPane*> panes_;
    QList<QScreen*> screens_;
    NativeButtonPositions native_;
    QString hint_text_;
    QLabel* hint_ = nullptr;
    bool hint_dismissed_ = false;
    bool answered_ = false;
    bool closed_ = false;
    DesktopStill desktop_still_;
};

// Opens `overlay` and runs a local event loop until it closes; the program's
// other windows keep being served meanwhile. False when the loop was ended from
// outside, as an application that quits ends every loop: the overlay is closed
// then too, and the caller must not open another.
bool run_overlay(OverlayBase& overlay);

}  // namespace blankwatch
