#include "app/status_strip.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace blankwatch {

namespace {

constexpr int STRIP_WIDTH = 340;

const char* const STRIP_STYLE = R"(
QWidget#StatusStrip { background-color: #2e7d32; border: 1px solid #1b5e20; }
QWidget#StatusStrip[alarmed="true"] { background-color: #c62828; border: 1px solid #8e0000; }
QLabel { color: white; font-family: "微软雅黑"; font-size: 11pt; background: transparent; }
QLabel#status_line { font-size: 10pt; }
QLabel#question_line { font-size: 10pt; }
)";

}  // namespace

QString status_strip_title() { return QStringLiteral("试卷空白监控系统 - 状态"); }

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
    line_ = new QLabel;
    line_->setObjectName(QStringLiteral("strip_line"));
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
    setFixedWidth(STRIP_WIDTH);
    refresh();
}

void StatusStrip::set_count(int count)
{
    count_ = count;
    refresh();
}

void StatusStrip::set_hotkey(const QString& key_text)
{
    hotkey_ = key_text;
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
    if (isVisible()) {
        place();
    }
}

void StatusStrip::show_watching()
{
    refresh();
    place();
    show();
    raise();
}

QString StatusStrip::summary() const
{
    QString text = QStringLiteral("● 监控中　空白卷数量: %1").arg(count_);
    if (!hotkey_.isEmpty()) {
        text += QStringLiteral("　%1 暂停").arg(hotkey_);
    }
    return text;
}

void StatusStrip::refresh()
{
    line_->setText(summary());
    // A long message is cut to three lines here; the control window shows it whole.
    const QFontMetrics metrics(status_line_->font());
    const int width = STRIP_WIDTH - 20;
    status_line_->setText(metrics.elidedText(status_, Qt::ElideRight, width * 3));
    status_line_->setVisible(!status_.isEmpty());
    question_line_->setText(question_);
    question_line_->setVisible(!question_.isEmpty());
    setProperty("alarmed", alarmed());
    style()->unpolish(this);
    style()->polish(this);
    // The title carries the same words for screen readers and window lists.
    setWindowTitle(status_strip_title() + QStringLiteral(" - ") + summary() +
                   (question_.isEmpty() ? QString() : QStringLiteral(" - ") + question_) +
                   (status_.isEmpty() ? QString() : QStringLiteral(" - ") + status_));
    const int old_height = height();
    adjustSize();
    if (isVisible() && height() != old_height) {
        place();
    }
}

void StatusStrip::place()
{
    const std::vector<ScreenRegion> areas = physical_work_areas();
    const ScreenRegion frame = physical_frame(*this);
    move_frame_to(*this, place_in_corner(frame.width, frame.height, keep_, areas));
}

void StatusStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace blankwatch
