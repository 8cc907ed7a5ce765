#include "app/status_strip.h"

#include <cmath>

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace blankwatch {

namespace {

constexpr int STRIP_WIDTH = 340;

// Green while watching, red while something stands in the way, slate grey while
// paused: three states told apart at a glance, also by those who mix up red and green.
const char* const STRIP_STYLE = R"(
QWidget#StatusStrip { background-color: #2e7d32; border: 1px solid #1b5e20; }
QWidget#StatusStrip[alarmed="true"] { background-color: #c62828; border: 1px solid #8e0000; }
QWidget#StatusStrip[paused="true"] { background-color: #455a64; border: 1px solid #263238; }
QLabel { color: white; font-family: "微软雅黑"; font-size: 11pt; background: transparent; }
QLabel#status_line { font-size: 10pt; }
QLabel#question_line { font-size: 10pt; }
)";

bool same_keep(const KeepClear& a, const KeepClear& b) { return a.region == b.region && a.point == b.point; }

}  // namespace

QString status_strip_title() { return QStringLiteral("试卷空白监控系统 - 状态"); }

QString day_total_text(int total) { return QStringLiteral("今天共 %1 张").arg(total); }

StatusStrip::StatusStrip()
{
    setObjectName(QStringLiteral("StatusStrip"));
    // A tool window: no task bar entry; above the maximized application; the
    // marking application keeps the keyboard.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QString::fromUtf8(STRIP_STYLE));
    setToolTip(QStringLiteral("点击打开控制窗口"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(2);
    // Both lines wrap at the strip's width: nothing of a message is cut off.
    line_ = new QLabel;
    line_->setObjectName(QStringLiteral("strip_line"));
    line_->setWordWrap(true);
    status_line_ = new QLabel;
    status_line_->setObjectName(QStringLiteral("status_line"));
    status_line_->setWordWrap(true);
    status_line_->hide();
    question_line_ = new QLabel;
    question_line_->setObjectName(QStringLiteral("question_line"));
    question_line_->setWordWrap(true);
    question_line_->hide();
    layout->addWidget(line_);
    layout->addWidget(question_line_);
    layout->addWidget(status_line_);
    refresh();
}

void StatusStrip::set_count(int count)
{
    count_ = count;
    refresh();
}

void StatusStrip::set_day_total(int total)
{
    day_total_ = total;
    refresh();
}

void StatusStrip::set_hotkey(const QString& key_text)
{
    hotkey_ = key_text;
    refresh();
}

void StatusStrip::set_paused(bool paused)
{
    paused_ = paused;
    refresh();
}

void StatusStrip::set_status(const QString& text)
{
    status_ = text;
    refresh();
}

void StatusStrip::set_question(const QString& text)
{
    question_ = text;
    refresh();
}

void StatusStrip::keep_clear_of(const KeepClear& keep)
{
    keep_ = keep;
    if (watching_) {
        show_watching();
    }
}

void StatusStrip::show_watching()
{
    watching_ = true;
    refresh();
    if (place()) {
        show();
        raise();
    }
}

void StatusStrip::stop_showing()
{
    watching_ = false;
    hide();
}

QString StatusStrip::summary() const
{
    QString text = paused_ ? QStringLiteral("‖ 已暂停") : QStringLiteral("● 监控中");
    text += QStringLiteral("　空白卷数量: %1　%2").arg(count_).arg(day_total_text(day_total_));
    if (!hotkey_.isEmpty()) {
        text += paused_ ? QStringLiteral("　%1 继续").arg(hotkey_) : QStringLiteral("　%1 暂停").arg(hotkey_);
    }
    return text;
}

void StatusStrip::refresh()
{
    line_->setText(summary());
    status_line_->setText(status_);
    status_line_->setVisible(!status_.isEmpty());
    question_line_->setText(question_);
    question_line_->setVisible(!question_.isEmpty());
    setProperty("alarmed", alarmed() && !paused_);
    setProperty("paused", paused_);
    style()->unpolish(this);
    style()->polish(this);
    // The title carries the same words for screen readers and window lists.
    setWindowTitle(status_strip_title() + QStringLiteral(" - ") + summary() +
                   (question_.isEmpty() ? QString() : QStringLiteral(" - ") + question_) +
                   (status_.isEmpty() ? QString() : QStringLiteral(" - ") + status_));
    // The height the wrapped lines need at the fixed width.
    layout()->activate();
    const int height = layout()->totalHeightForWidth(STRIP_WIDTH);
    if (size() != QSize(STRIP_WIDTH, height)) {
        setFixedSize(STRIP_WIDTH, height);
        if (isVisible()) {
            place();
        }
    }
}

bool StatusStrip::place()
{
    const std::vector<ScreenRegion> areas = physical_work_areas();
    // Placed by its size as it is now, not as the window system last reported it:
    // a strip that grows by a line moves up from a bottom corner at once.
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const double ratio = screen->devicePixelRatio();
    const int width = static_cast<int>(std::ceil(STRIP_WIDTH * ratio));
    const int height = static_cast<int>(std::ceil(this->height() * ratio));
    const ScreenPoint corner = place_in_corner(width, height, keep_, areas);
    if (!leaves_clear(ScreenRegion{corner.x, corner.y, width, height}, keep_)) {
        // Over the region it would be watched instead of the page, and the teacher
        // has no way to move it aside.
        hide();
        crowded_ = true;
        if (!said_crowded_for_ || !same_keep(*said_crowded_for_, keep_)) {
            said_crowded_for_ = keep_;
            emit no_room();
        }
        return false;
    }
    crowded_ = false;
    move_frame_to(*this, corner);
    return true;
}

void StatusStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace blankwatch
