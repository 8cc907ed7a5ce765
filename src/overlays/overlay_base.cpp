#include "overlays/overlay_base.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "overlays/expose_wait.h"
#include "overlays/screen_beneath.h"
#include "overlays/screen_mapping.h"
#include "platform/session.h"

namespace blankwatch {

namespace {

constexpr double OVERLAY_OPACITY = 0.3;
constexpr int GRAB_RETRY_MS = 50;
// How near the pointer may come to the hint before it moves away.
constexpr int HINT_CLEARANCE = 48;

QScreen* screen_under_pointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

OverlayPane::OverlayPane(QScreen* screen, bool translucent) : screen_(screen), translucent_(translucent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The tint is painted with its own alpha rather than as the window's opacity,
    // so that the hint above it stays legible.
    setAttribute(translucent_ ? Qt::WA_TranslucentBackground : Qt::WA_OpaquePaintEvent);
    setGeometry(screen_->geometry());
}

QColor OverlayPane::tint() const
{
    QColor colour = palette().color(QPalette::Window);
    colour.setAlphaF(OVERLAY_OPACITY);
    return colour;
}

void OverlayPane::show_still(QPixmap still)
{
    {
        QPainter painter(&still);
        painter.fillRect(QRect(QPoint(0, 0), still.deviceIndependentSize().toSize()), tint());
    }
    still_ = std::move(still);
    update();
}

void OverlayPane::drop_still() { still_ = QPixmap(); }

void OverlayPane::show_on_screen()
{
    winId();
    if (QWindow* handle = windowHandle()) {
        handle->setScreen(screen_);
    }
    setGeometry(screen_->geometry());
    showFullScreen();
}

QPointF OverlayPane::to_local(const ScreenPoint& physical) const
{
    return mapFromGlobal(to_logical(physical, *screen_));
}

void OverlayPane::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!still_.isNull()) {
        painter.drawPixmap(QPoint(0, 0), still_);
    } else if (translucent_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(event->rect(), tint());
    } else {
        // No still to show: what a translucent window shows on a desktop that
        // blends nothing.
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    }
}

OverlayBase::OverlayBase(const QString& title, const QString& hint)
    : OverlayPane(screen_under_pointer(), desktop_blends_windows()), hint_text_(hint)
{
    setWindowTitle(title);
    // Moves without a button held reach the overlay too: the hint dodges the pointer.
    setMouseTracking(true);
    panes_.append(this);
    screens_.append(covered_screen());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == covered_screen()) {
            continue;
        }
        auto cover = std::make_unique<OverlayPane>(screen, translucent());
        cover->setWindowTitle(title);
        cover->installEventFilter(this);
        cover->setMouseTracking(true);
        panes_.append(cover.get());
        screens_.append(screen);
        covers_.push_back(std::move(cover));
    }
    for (const OverlayPane* pane : panes_) {
        native_.watch(*pane);
    }

}

OverlayBase::~OverlayBase() = default;

void OverlayBase::open()
{
    if (!translucent()) {
        std::optional<std::vector<QPixmap>> read_before;
        const QWidgetList ours = QApplication::topLevelWidgets();
        if (std::none_of(ours.begin(), ours.end(), [](const QWidget* widget) { return widget->isVisible(); })) {
            read_before = screens_in_still(std::move(desktop_still_), screens_);
        }
        desktop_still_ = {};
        std::vector<QPixmap> stills = read_before ? std::move(*read_before) : grab_screens_beneath(screens_);
        for (qsizetype i = 0; i < panes_.size(); ++i) {
            if (!stills[static_cast<std::size_t>(i)].isNull()) {
                panes_[i]->show_still(std::move(stills[static_cast<std::size_t>(i)]));
            }
        }
    }
    for (const auto& cover : covers_) {
        cover->show_on_screen();
    }
    // Last, so that it is the one on top and in focus.
    show_on_screen();
    raise();
    activateWindow();
    // A grab only takes once the window is on screen; before that the server
    // refuses it and a press could reach whatever lies beneath.
    const bool exposed = wait_until_exposed(*this);
    if (exposed) {
        // Held by this one window, the pointer's events arrive here from every screen.
        grabKeyboard();
        grabMouse();
        hold_grabs();
    }
    // Laid out only now: finding the fonts for its text takes longer than
    // putting the overlay on the screen.
    show_hint();
}

void OverlayBase::show_hint()
{
    if (hint_ != nullptr || hint_dismissed_ || !is_open()) {
        return;
    }
    hint_ = new QLabel(hint_text_, this);
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setAutoFillBackground(true);
    QPalette colours = hint_->palette();
    colours.setColor(QPalette::Window, QColor(32, 32, 32, 235));
    colours.setColor(QPalette::WindowText, Qt::white);
    hint_->setPalette(colours);
    QFont font = hint_->font();
    font.setPointSize(15);
    hint_->setFont(font);
    hint_->setContentsMargins(24, 14, 24, 14);
    hint_->setAlignment(Qt::AlignCenter);
    // Wrapped only where a small screen is narrower than its longest line: a
    // word-wrapping label's own size hint is narrower than that and wraps lines
    // that would fit.
    hint_->setWordWrap(true);
    const QFontMetrics metrics(hint_->font());
    int longest = 0;
    for (const QString& line : hint_text_.split(QLatin1Char('\n'))) {
        longest = std::max(longest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = hint_->contentsMargins();
    const int natural = longest + margins.left() + margins.right() + 2 * hint_->margin() + 8;
    const int hint_width = std::min(natural, width() * 9 / 10);
    hint_->resize(hint_width, hint_->heightForWidth(hint_width));
    hint_->move((width() - hint_->width()) / 2, std::min(height() / 10, 80));
    dodge_pointer(QCursor::pos());
    hint_->show();
}

void OverlayBase::dodge_pointer(const QPointF& global)
{
    if (hint_ == nullptr) {
        return;
    }
    const QPoint at = mapFromGlobal(global).toPoint();
    const int edge = std::min(height() / 10, 80);
    const int top = edge;
    const int bottom = height() - edge - hint_->height();
    const auto near = [&](int y) {
        return QRect(hint_->x(), y, hint_->width(), hint_->height())
            .adjusted(-HINT_CLEARANCE, -HINT_CLEARANCE, HINT_CLEARANCE, HINT_CLEARANCE)
            .contains(at);
    };
    if (near(hint_->y())) {
        hint_->move(hint_->x(), hint_->y() == top ? bottom : top);
    }
}

void OverlayBase::hold_grabs()
{
    QWindow* handle = windowHandle();
    if (handle == nullptr || !is_open()) {
        return;
    }
    // Qt routes its own events here from the widget grabs on, but the window
    // system refuses its grab while another client holds one (a menu left
    // open), and a press would then reach the window beneath: try again.
    const bool keyboard = handle->setKeyboardGrabEnabled(true);
    const bool pointer = handle->setMouseGrabEnabled(true);
    if (!keyboard || !pointer) {
        QTimer::singleShot(GRAB_RETRY_MS, this, &OverlayBase::hold_grabs);
    }
}

void OverlayBase::finish()
{
    answered_ = true;
    close();
}

void OverlayBase::hide_hint()
{
    hint_dismissed_ = true;
    if (hint_ != nullptr) {
        hint_->hide();
    }
}

void OverlayBase::pointer_dragged(const ScreenPoint&) {}

void OverlayBase::pointer_released(const ScreenPoint&) {}

void OverlayBase::mousePressEvent(QMouseEvent* event)
{
    if (!handle_mouse(*event, *this)) {
        OverlayPane::mousePressEvent(event);
    }
}

void OverlayBase::mouseMoveEvent(QMouseEvent* event)
{
    if (!handle_mouse(*event, *this)) {
        OverlayPane::mouseMoveEvent(event);
    }
}

void OverlayBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (!handle_mouse(*event, *this)) {
        OverlayPane::mouseReleaseEvent(event);
    }
}

void OverlayBase::keyPressEvent(QKeyEvent* event)
{
    if (!handle_key(*event)) {
        OverlayPane::keyPressEvent(event);
    }
}

void OverlayBase::closeEvent(QCloseEvent* event)
{
    const bool first = !closed_;
    closed_ = true;
    releaseKeyboard();
    releaseMouse();
    for (const auto& cover : covers_) {
        cover->close();
        cover->drop_still();
    }
    drop_still();
    OverlayPane::closeEvent(event);
    if (first) {
        emit closed();
    }
}

bool OverlayBase::eventFilter(QObject* watched, QEvent* event)
{
    const auto* pane = static_cast<const OverlayPane*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handle_mouse(*static_cast<QMouseEvent*>(event), *pane);
    case QEvent::KeyPress:
        return handle_key(*static_cast<QKeyEvent*>(event));
    case QEvent::Close:
        // The window manager closed one pane: the whole overlay goes.
        if (!closed_) {
            close();
        }
        return false;
    default:
        return false;
    }
}

bool OverlayBase::handle_mouse(QMouseEvent& event, const OverlayPane& receiver)
{
    if (event.type() == QEvent::MouseMove) {
        dodge_pointer(event.globalPosition());
    }
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (event.button() != Qt::LeftButton) {
            return false;
        }
        pointer_pressed(physical_of(event, receiver, native_.take_press()));
        return true;
    case QEvent::MouseMove:
        if (!(event.buttons() & Qt::LeftButton)) {
            return false;
        }
        pointer_dragged(physical_of(event, receiver, std::nullopt));
        return true;
    case QEvent::MouseButtonRelease:
        if (event.button() != Qt::LeftButton) {
            return false;
        }
        pointer_released(physical_of(event, receiver, native_.take_release()));
        return true;
    default:
        return false;
    }
}

bool OverlayBase::handle_key(QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape) {
        escape_pressed();
        return true;
    }
    // The keyboard grab keeps the window manager from seeing its own close key.
    if (event.key() == Qt::Key_F4 && (event.modifiers() & Qt::AltModifier)) {
        close();
        return true;
    }
    return false;
}

ScreenPoint OverlayBase::physical_of(const QMouseEvent& event, const OverlayPane& receiver,
                                     const std::optional<ScreenPoint>& reported) const
{
    if (reported) {
        return *reported;
    }
    // With the pointer held, events from every screen come to this window, with
    // positions relative to it that are meaningless on another screen; the
    // global position is mapped by the screen that holds it.
    const QPointF global = event.globalPosition();
    const QScreen* screen = screen_holding(global, screens_);
    return to_physical(global, screen != nullptr ? *screen : *receiver.covered_screen());
}

bool run_overlay(OverlayBase& overlay)
{
    if (QCoreApplication::closingDown()) {
        return false;
    }
    overlay.open();
    if (overlay.is_open()) {
        QEventLoop loop;
        QObject::connect(&overlay, &OverlayBase::closed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (overlay.is_open()) {
        overlay.close();
        return false;
    }
    return true;
}

}  // namespace blankwatch
