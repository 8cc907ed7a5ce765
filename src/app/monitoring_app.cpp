#include "app/monitoring_app.h"

#include <exception>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/run_values.h"
#include "app/settings.h"
#include "overlays/point_picker.h"
#include "overlays/region_overlay.h"
#include "platform/console.h"

namespace blankwatch {

namespace {

// Hover is listed after pressed: with equal specificity the later rule wins, so a
// button held with the mouse (also under the pointer) shows the hover colour.
const char* const WINDOW_STYLE = R"(
QWidget#MonitoringApp { background-color: #f5f5f5; }
QPushButton {
    border: 0px;
    padding: 10px;
    background-color: #4CAF50;
    color: white;
    font-family: "微软雅黑";
    font-size: 12pt;
    border-radius: 15px;
}
QPushButton:pressed { background-color: #3e8e41; }
QPushButton:hover { background-color: #45a049; }
QPushButton:disabled { background-color: #c8c8c8; color: #7a7a7a; }
QPushButton#zero_score_btn { padding-top: 15px; padding-bottom: 15px; }
QLabel { font-family: "微软雅黑"; font-size: 12pt; color: #202020; }
)";

constexpr int WINDOW_WIDTH = 400;
constexpr int WINDOW_HEIGHT = 500;

QPushButton* add_button(QVBoxLayout* layout, const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 10);
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}

QLabel* add_label(QVBoxLayout* layout, const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 10, 0, 10);
    row->addWidget(label, 0, Qt::AlignHCenter);
    layout->addLayout(row);
    return label;
}

}  // namespace

QString count_text(int count) { return QStringLiteral("空白卷数量: %1").arg(count); }

QString zero_score_text(const ScreenPoint& point)
{
    return QStringLiteral("0分坐标: ") + QString::fromStdString(to_string(point));
}

MonitoringApp::MonitoringApp()
{
    setObjectName(QStringLiteral("MonitoringApp"));
    setWindowTitle(QStringLiteral("试卷空白监控系统"));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    setMinimumSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    style = QString::fromUtf8(WINDOW_STYLE);
    setStyleSheet(style);
    setup_ui();
}

MonitoringApp::~MonitoringApp()
{
    poster->detach();
    // A worker still running at exit is neither stopped nor waited for.
    if (monitor_thread.joinable()) {
        monitor_thread.detach();
    }
}

void MonitoringApp::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    start_btn = add_button(layout, QStringLiteral("开始监控"), "start_btn");
    stop_btn = add_button(layout, QStringLiteral("停止监控"), "stop_btn");
    select_btn = add_button(layout, QStringLiteral("重新框选区域"), "select_btn");
    count_label = add_label(layout, count_text(0), "count_label");
    zero_score_btn = add_button(layout, QStringLiteral("0分位置"), "zero_score_btn");
    zero_score_label = add_label(layout, zero_score_text(ZERO_SCORE_POSITION.get()), "zero_score_label");
    layout->addStretch(1);

    stop_btn->setEnabled(false);

    connect(start_btn, &QPushButton::clicked, this, &MonitoringApp::start_monitoring);
    connect(stop_btn, &QPushButton::clicked, this, &MonitoringApp::stop_monitoring);
    connect(select_btn, &QPushButton::clicked, this, &MonitoringApp::reselect_region);
    connect(zero_score_btn, &QPushButton::clicked, this, &MonitoringApp::set_zero_score_position);
}

void MonitoringApp::start_monitoring()
{
    if (monitor_thread.joinable()) {
        monitor_thread.join();
    }
    state->monitoring = true;
    state->blank_count = 0;
    count_label->setText(count_text(0));
    start_btn->setEnabled(false);
    stop_btn->setEnabled(true);
    // The worker captures values only. Posted actions run in the window's context
    // on the UI thread, and are dropped once the window is gone, so the label
    // pointer is only ever used while it is alive.
    monitor_thread = std::thread([state = state, poster = poster, label = count_label] {
        try {
            auto io = open_desktop_monitor_io();
            monitor_loop(*state, *io, [&poster, label](const std::string& text) {
                post_to_ui(poster, [label, text] { label->setText(QString::fromStdString(text)); });
            });
        } catch (const std::exception& error) {
            print_error_line(error.what());
        } catch (...) {
            print_error_line("监控因未知错误而停止。");
        }
    });
}

void MonitoringApp::stop_monitoring()
{
    state->monitoring = false;
    start_btn->setEnabled(true);
    stop_btn->setEnabled(false);
    if (monitor_thread.joinable()) {
        monitor_thread.join();
    }
}

void MonitoringApp::reselect_region()
{
    // Closed by the window manager: the region in use stays.
    const std::optional<ScreenRegion> region = select_region(RegionPurpose::reselect);
    if (!region) {
        return;
    }
    SCREEN_REGION.set(*region);
    print_line("新的监控区域: " + to_string(*region));
}

void MonitoringApp::set_zero_score_position()
{
    zero_score_btn->setEnabled(false);
    print_line("请点击屏幕上的0分位置...");
    const bool picked = run_point_picker([this](const ScreenPoint& point, PointPickerOverlay& overlay) {
        ZERO_SCORE_POSITION.set(point);
        zero_score_label->setText(zero_score_text(point));
        zero_score_btn->setEnabled(true);
        overlay.close();
        try {
            save_zero_score_position(point);
        } catch (const std::exception& error) {
            print_error_line(error.what());
            return;
        }
        print_line("0分坐标已设置为: " + to_string(point));
    });
    // Closed by the window system instead of a pick: the old point stays.
    if (!picked) {
        zero_score_btn->setEnabled(true);
    }
}

void MonitoringApp::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

}  // namespace blankwatch
