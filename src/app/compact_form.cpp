#include "app/compact_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace blankwatch {

namespace {

const char* const FORM_STYLE = R"(
QWidget#CompactForm { background-color: #f5f5f5; }
QLabel#compact_summary { font-family: "微软雅黑"; font-size: 11pt; color: white; background-color: #2e7d32;
                         padding: 4px 8px; }
QLabel#compact_summary[paused="true"] { background-color: #455a64; }
QLabel#compact_summary[stopped="true"] { background-color: #757575; }
QLabel#compact_status { font-family: "微软雅黑"; font-size: 10pt; color: #b00020; }
QPushButton {
    font-family: "微软雅黑";
    font-size: 10pt;
    color: white;
    background-color: #4CAF50;
    border: 0px;
    border-radius: 8px;
    padding: 5px 8px;
}
QPushButton:pressed { background-color: #3e8e41; }
QPushButton:hover { background-color: #45a049; }
QPushButton:disabled { background-color: #c8c8c8; color: #7a7a7a; }
QPushButton#compact_expand_btn { background-color: white; color: #2e7d32; border: 1px solid #81c784; }
QPushButton#compact_expand_btn:hover { background-color: #e8f5e9; }
)";

QPushButton* small_button(QHBoxLayout* row, const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    // A click must leave the keyboard with the marking application.
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

}  // namespace

QString compact_form_title() { return QStringLiteral("试卷空白监控系统 - 精简"); }

CompactForm::CompactForm()
{
    setObjectName(QStringLiteral("CompactForm"));
    setWindowTitle(compact_form_title());
    // A tool window with a title bar to move it by: no task bar entry, above the
    // maximized application, and the keyboard stays where the teacher types.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QString::fromUtf8(FORM_STYLE));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    summary_label = new QLabel;
    summary_label->setObjectName(QStringLiteral("compact_summary"));
    summary_label->setWordWrap(true);
    layout->addWidget(summary_label);
    status_label = new QLabel;
    status_label->setObjectName(QStringLiteral("compact_status"));
    status_label->setWordWrap(true);
    status_label->hide();
    layout->addWidget(status_label);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    start_stop_btn = small_button(row, QStringLiteral("开始监控"), "compact_start_stop_btn");
    zero_score_btn = small_button(row, QStringLiteral("0分位置"), "compact_zero_score_btn");
    sample_btn = small_button(row, QStringLiteral("设为空白样本"), "compact_sample_btn");
    record_btn = small_button(row, QStringLiteral("查看记录"), "compact_record_btn");
    expand_btn = small_button(row, QStringLiteral("展开"), "compact_expand_btn");
    expand_btn->setToolTip(QStringLiteral("打开完整的控制窗口"));
    layout->addLayout(row);
    // Never narrower than their texts: at a fractional display scale the window
    // can come out a pixel short of its size, which the margins then take.
    ensurePolished();
    for (QPushButton* button : {start_stop_btn, zero_score_btn, sample_btn, record_btn, expand_btn}) {
        button->ensurePolished();
        button->setMinimumSize(button->sizeHint());
    }
    // As large as its contents need, and no larger: it sits over the marking page.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(start_stop_btn, &QPushButton::clicked, this, [this] {
        if (watching_) {
            emit stop_requested();
        } else {
            emit start_requested();
        }
    });
    connect(expand_btn, &QPushButton::clicked, this, &CompactForm::expand_requested);
    set_watching(false);
}

void CompactForm::set_summary(const QString& summary, bool paused)
{
    summary_label->setText(summary);
    summary_label->setProperty("paused", paused && watching_);
    summary_label->setProperty("stopped", !watching_);
    repolish(summary_label);
}

void CompactForm::set_status(const QString& text)
{
    status_label->setText(text);
    status_label->setVisible(!text.isEmpty());
}

void CompactForm::set_watching(bool watching)
{
    watching_ = watching;
    start_stop_btn->setText(watching ? QStringLiteral("停止监控") : QStringLiteral("开始监控"));
    summary_label->setProperty("stopped", !watching_);
    repolish(summary_label);
}

void CompactForm::closeEvent(QCloseEvent* event)
{
    // Closing the small form is no reason to end the program with its record.
    event->ignore();
    emit expand_requested();
}

}  // namespace blankwatch
