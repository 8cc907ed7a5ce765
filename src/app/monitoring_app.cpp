// Over 400 lines while the window still runs the watch's flows itself; they belong in a controller under it.
#include "app/monitoring_app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSessionManager>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <opencv2/core/mat.hpp>

#include "app/compact_form.h"
#include "app/pause_hotkey.h"
#include "app/record_dialog.h"
#include "app/record_saver.h"
#include "app/region_snapshot.h"
#include "app/status_strip.h"
#include "app/window_placement.h"
#include "app/worker_events.h"
#include "decision/blank_sample.h"
#include "decision/gray_image.h"
#include "decision/watch_decision.h"
#include "overlays/overlay_base.h"
#include "overlays/point_picker.h"
#include "overlays/region_overlay.h"
#include "platform/process.h"
#include "platform/screen_geometry.h"
#include "platform/window_stack.h"
#include "record/zero_record.h"
#include "settings/settings.h"

namespace blankwatch {

namespace {

// Hover is listed after pressed: with equal specificity the later rule wins, so a
// button held with the mouse (also under the pointer) shows the hover colour.
const char* const WINDOW_STYLE = R"(
QWidget#MonitoringApp, QWidget#rows { background-color: #f5f5f5; }
QScrollArea#rows_scroll { border: 0px; background-color: #f5f5f5; }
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
QPushButton[secondary="true"] {
    background-color: white;
    color: #2e7d32;
    border: 1px solid #81c784;
    padding: 5px;
    font-size: 10pt;
    border-radius: 10px;
}
QPushButton[secondary="true"]:pressed { background-color: #c8e6c9; }
QPushButton[secondary="true"]:hover { background-color: #e8f5e9; }
QPushButton[secondary="true"]:disabled { background-color: #f0f0f0; color: #9a9a9a; border-color: #d6d6d6; }
QLabel[secondary="true"] { font-size: 10pt; color: #505050; }
QLabel { font-family: "微软雅黑"; font-size: 12pt; color: #202020; }
QLabel#status_label { font-size: 10pt; color: #b00020; }
QLabel#day_label { font-size: 10pt; color: #505050; }
QPushButton[link="true"] { background-color: transparent; color: #2e7d32; padding: 4px; font-size: 10pt;
                           text-decoration: underline; border-radius: 0px; }
QPushButton[link="true"]:hover { background-color: transparent; color: #1b5e20; }
QPushButton[link="true"]:pressed { background-color: transparent; color: #1b5e20; }
)";

constexpr int WINDOW_WIDTH = 400;
// How far the window manager may shift a window it frames; more is a move.
constexpr int MOVED_BY_OTHERS = 64;
constexpr int WINDOW_HEIGHT = 500;
// A frame not known yet: a title bar and borders as common themes draw them.
constexpr int GUESSED_FRAME_HEIGHT = 50;

const char* const STOPPED_TITLE = "试卷空白监控系统 - 监控已停止";
const char* const NOT_STARTED_TITLE = "试卷空白监控系统 - 无法开始监控";

QString off_monitors_point_text(const ScreenPoint& point)
{
    return QStringLiteral("0分位置 %1 不在任何显示器上：请点击“0分位置”按钮重新选择。")
        .arg(QString::fromStdString(to_string(point)));
}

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

// Two smaller buttons side by side, set apart in look from the four main ones.
std::pair<QPushButton*, QPushButton*> add_button_pair(QVBoxLayout* layout, const QString& left_text,
                                                      const char* left_name, const QString& right_text,
                                                      const char* right_name)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 4);
    row->setSpacing(10);
    QPushButton* buttons[2] = {new QPushButton(left_text), new QPushButton(right_text)};
    const char* names[2] = {left_name, right_name};
    for (int i = 0; i < 2; ++i) {
        buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        buttons[i]->setProperty("secondary", true);
        row->addWidget(buttons[i], 1);
    }
    layout->addLayout(row);
    return {buttons[0], buttons[1]};
}

QLabel* add_small_label(QVBoxLayout* layout, const QString& text, const char* name)
{
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("secondary", true);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 4, 20, 4);
    row->addWidget(label);
    layout->addLayout(row);
    return label;
}

QString point_unset_hint() { return QStringLiteral("尚未选择0分位置：空白卷只计数，不点击"); }

// Moves a top-level window up or left as far as its frame juts out of its
// screen's available area.
void keep_on_screen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const int border = frame.height() - window.geometry().height();
    const int bottom = frame.top() + border + window.height();
    const int right = frame.left() + (frame.width() - window.geometry().width()) + window.width();
    QPoint to = frame.topLeft();
    if (bottom > area.bottom() + 1) {
        to.setY(std::max(area.top(), to.y() - (bottom - area.bottom() - 1)));
    }
    if (right > area.right() + 1) {
        to.setX(std::max(area.left(), to.x() - (right - area.right() - 1)));
    }
    if (to != frame.topLeft()) {
        window.move(to);
    }
}

// The first of prefix-001.png, prefix-002.png, ... that is not in `folder` yet.
QString unused_example_name(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("%1-%2.png").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
        if (!dir.exists(name)) {
            return dir.filePath(name);
        }
    }
}

// Ends the process without unwinding: an overlay's modal loop is still on the
// stack and must not open anything again, and a worker may still be running.
[[noreturn]] void end_process_now()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace

ScreenPoint centre_of(const ScreenRegion& region)
{
    return {region.x + region.width / 2, region.y + region.height / 2};
}

NotedWindow note_window_at(const ScreenPoint& point, const MonitorState& state)
{
    try {
        return open_window_stack()->window_at(point, state.own_windows());
    } catch (const std::exception& error) {
        print_error_line(std::string("无法确定显示试卷的窗口，框选区域是否被遮住将不被检查：") + error.what());
        return std::nullopt;
    }
}

QString count_text(int count) { return QStringLiteral("空白卷数量: %1").arg(count); }

QString region_text(const ScreenRegion& region)
{
    return QStringLiteral("监控区域: %1, %2, %3×%4").arg(region.x).arg(region.y).arg(region.width).arg(region.height);
}

QString zero_score_text(const ScreenPoint& point)
{
    return QStringLiteral("0分坐标: ") + QString::fromStdString(to_string(point));
}

QString sample_text(const std::optional<ScreenRegion>& sampled)
{
    if (!sampled) {
        return QStringLiteral("空白样本: 未设置");
    }
    return QStringLiteral("空白样本: 已设置（%1×%2）").arg(sampled->width).arg(sampled->height);
}

MonitoringApp::MonitoringApp(std::shared_ptr<MonitorState> shared, WatchSettings watch,
                             std::function<std::unique_ptr<DesktopIo>(MonitorState&, MonitorEvents&)> open,
                             std::optional<HotkeyChord> pause_key)
    : state(std::move(shared)), settings(watch), open_io(std::move(open)),
      library(QDir::current().filePath(QString::fromUtf8(SAMPLE_FOLDER_NAME)))
{
    setObjectName(QStringLiteral("MonitoringApp"));
    setWindowTitle(QStringLiteral("试卷空白监控系统"));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);
    style = QString::fromUtf8(WINDOW_STYLE);
    setStyleSheet(style);
    day = QDate::currentDate();
    record = new ZeroRecord(RECORD_BUDGET, this);
    status_strip = std::make_unique<StatusStrip>();
    compact = new CompactForm;
    setup_ui();
    refresh_questions();

    record_saver = new RecordSaver(*record, *this);
    connect(record_saver, &RecordSaver::status, this, [this](const QString& text) {
        // A save that succeeds clears only the failure of an earlier one.
        if (!text.isEmpty() || status_label->text().startsWith(QStringLiteral("空白卷记录没有"))) {
            show_status(text);
        }
    });
    // At a log-off the session asks first, where it lets the program ask the teacher.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (record->unsaved() == 0 || !manager.allowsInteraction()) {
            return;
        }
        const bool overlay_was_open = overlay_open;
        state->enter_overlay();
        asking_to_close = true;
        const bool may_end = record_saver->may_close();
        asking_to_close = false;
        if (!overlay_was_open && !close_without_question) {
            state->leave_overlay();
        }
        manager.release();
        if (may_end) {
            close_answered_at = record->total_added();
        } else {
            manager.cancel();
        }
    });
    connect(status_strip.get(), &StatusStrip::clicked, this, &MonitoringApp::bring_up);
    connect(status_strip.get(), &StatusStrip::no_room, this, [this] {
        const QString text = QStringLiteral("状态条在任何显示器上都没有不遮住框选区域和0分位置的地方，已隐藏；"
                                            "监控照常进行，计数和提示请看本窗口。");
        print_line(text.toStdString());
        show_status(text);
    });
    update_keep_clear();
    if (pause_key) {
        pause_hotkey = new PauseHotkey(*pause_key, this);
        connect(pause_hotkey, &PauseHotkey::pressed, this, &MonitoringApp::toggle_monitoring);
        // Let go by the program that held it: the label says so, and the status its failure put up goes.
        connect(pause_hotkey, &PauseHotkey::grabbed_later, this, [this](const QString& failure) {
            grab_pause_key();
            if (status_label->text() == failure) {
                show_status({});
            }
        });
        status_strip->set_hotkey(hotkey_text(*pause_key));
        if (!grab_pause_key()) {
            show_status(pause_hotkey->failure());
        }
        hotkey_label->show();
    }
    update_summaries();
    fit_to_contents();
    add_own_window(this, "本程序的控制窗口");
    add_own_window(status_strip.get(), "本程序的状态条");
    add_own_window(compact, "本程序的精简窗口");
}

void MonitoringApp::add_own_window(QWidget* window, const std::string& name)
{
    state->add_own_window(OwnWindow{static_cast<NativeWindow>(window->winId()), name});
}

QWidget* MonitoringApp::status_strip_widget() const { return status_strip.get(); }

MonitoringApp::~MonitoringApp()
{
    delete compact;
    // A worker still running at exit is neither stopped nor waited for.
    if (monitor_thread.joinable()) {
        monitor_thread.detach();
    }
}

// Over 80 lines: the widgets built in the order they show, top to bottom.
void MonitoringApp::setup_ui()
{
    // The rows scroll only where the screen is too short for them all.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rows_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    rows = new QWidget;
    rows->setObjectName(QStringLiteral("rows"));
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    start_btn = add_button(layout, QStringLiteral("开始监控"), "start_btn");
    stop_btn = add_button(layout, QStringLiteral("停止监控"), "stop_btn");
    select_btn = add_button(layout, QStringLiteral("重新框选区域"), "select_btn");
    {
        // The count stays centred; the day's total stands on its right.
        count_label = new QLabel(count_text(0));
        count_label->setObjectName(QStringLiteral("count_label"));
        day_label = new QLabel(day_total_text(0));
        day_label->setObjectName(QStringLiteral("day_label"));
        auto* row = new QGridLayout;
        row->setContentsMargins(0, 10, 0, 10);
        row->setHorizontalSpacing(0);
        day_label->setContentsMargins(8, 0, 0, 0);
        row->setColumnStretch(0, 1);
        row->setColumnStretch(2, 1);
        row->addWidget(count_label, 0, 1);
        row->addWidget(day_label, 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
        layout->addLayout(row);
    }
    zero_score_btn = add_button(layout, QStringLiteral("0分位置"), "zero_score_btn");
    // Without a point the label still reads (0, 0), and the line under it says
    // that this is no position.
    zero_score_label = add_label(layout, zero_score_text(state->ZERO_SCORE_POSITION.get().value_or(ScreenPoint{})),
                                 "zero_score_label");
    point_hint_label = add_small_label(layout, point_unset_hint(), "point_hint_label");
    point_hint_label->setVisible(!state->ZERO_SCORE_POSITION.get().has_value());
    region_label = add_small_label(layout, region_text(state->SCREEN_REGION.get()), "region_label");
    hotkey_label = add_small_label(layout, QString(), "hotkey_label");
    hotkey_label->hide();
    setup_sample_rows(layout);
    std::tie(record_btn, save_record_btn) = add_button_pair(layout, QStringLiteral("查看记录"), "record_btn",
                                                            QStringLiteral("保存记录…"), "save_record_btn");
    std::tie(save_blank_example_btn, save_marked_example_btn) =
        add_button_pair(layout, QStringLiteral("存为空白样例…"), "save_blank_example_btn",
                        QStringLiteral("存为作答样例…"), "save_marked_example_btn");
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(20, 0, 20, 0);
        compact_btn = new QPushButton(QStringLiteral("精简窗口（总在最前）"));
        compact_btn->setObjectName(QStringLiteral("compact_btn"));
        // A plain link-like button: set apart from the rows of controls above it.
        compact_btn->setProperty("link", true);
        compact_btn->setCursor(Qt::PointingHandCursor);
        compact_btn->setToolTip(QStringLiteral("换成一条总在最前的小窗口，放在阅卷页面上方"));
        row->addWidget(compact_btn);
        layout->addLayout(row);
    }
    status_label = new QLabel;
    status_label->setObjectName(QStringLiteral("status_label"));
    status_label->setWordWrap(true);
    status_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    status_label->hide();
    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(20, 10, 20, 10);
    status_row->addWidget(status_label);
    layout->addLayout(status_row);
    layout->addStretch(1);
    scroll->setWidget(rows);

    stop_btn->setEnabled(false);

    connect(start_btn, &QPushButton::clicked, this, &MonitoringApp::start_monitoring);
    connect(stop_btn, &QPushButton::clicked, this, &MonitoringApp::stop_monitoring);
    connect(select_btn, &QPushButton::clicked, this, &MonitoringApp::reselect_region);
    connect(zero_score_btn, &QPushButton::clicked, this, &MonitoringApp::set_zero_score_position);
    connect(record_btn, &QPushButton::clicked, this, &MonitoringApp::show_record);
    connect(save_record_btn, &QPushButton::clicked, this, &MonitoringApp::save_record_to_folder);
    connect(save_blank_example_btn, &QPushButton::clicked, this, &MonitoringApp::save_blank_example);
    connect(save_marked_example_btn, &QPushButton::clicked, this, &MonitoringApp::save_marked_example);
    connect(compact_btn, &QPushButton::clicked, this, &MonitoringApp::show_compact);

    connect(compact, &CompactForm::start_requested, this, &MonitoringApp::start_monitoring);
    connect(compact, &CompactForm::stop_requested, this, &MonitoringApp::stop_monitoring);
    connect(compact->zero_score_btn, &QPushButton::clicked, this, &MonitoringApp::set_zero_score_position);
    connect(compact->sample_btn, &QPushButton::clicked, this, &MonitoringApp::set_blank_sample);
    connect(compact->record_btn, &QPushButton::clicked, this, &MonitoringApp::show_record);
    connect(compact, &CompactForm::expand_requested, this, &MonitoringApp::show_full);
}

void MonitoringApp::show_status(const QString& text)
{
    status_label->setText(text);
    status_label->setVisible(!text.isEmpty());
    if (status_strip) {
        status_strip->set_status(text);
    }
    compact->set_status(text);
    if (compact->isVisible()) {
        compact->layout()->activate();
        keep_on_screen(*compact);
    }
    fit_to_contents();
}

void MonitoringApp::fit_to_contents()
{
    QLayout* inner = rows->layout();
    inner->activate();
    const int width = std::max(WINDOW_WIDTH, this->width());
    const int wanted = std::max(WINDOW_HEIGHT, inner->hasHeightForWidth() ? inner->totalHeightForWidth(width)
                                                                          : inner->totalSizeHint().height());
    // Within the screen's available area, frame included.
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    int room = wanted;
    if (on != nullptr) {
        const int frame = frameGeometry() != geometry() ? frameGeometry().height() - geometry().height()
                                                        : GUESSED_FRAME_HEIGHT;
        room = on->availableGeometry().height() - frame;
    }
    const int height = std::min(wanted, room);
    setMinimumSize(WINDOW_WIDTH, height);
    if (this->height() < height) {
        resize(this->width(), height);
    }
    // Grown past the screen's bottom edge: up, as far as it must.
    if (isVisible()) {
        keep_on_screen(*this);
    }
}

void MonitoringApp::zero_counted(unsigned run, const ZeroEntry& entry, const Thumbnail& thumbnail)
{
    record->add(entry, thumbnail);
    // Every zero given today, whichever run gave it.
    const QDate today = entry.time.isValid() ? entry.time.date() : QDate::currentDate();
    if (today != day) {
        day = today;
        day_total = 0;
    }
    ++day_total;
    day_label->setText(day_total_text(day_total));
    status_strip->set_day_total(day_total);
    update_summaries();
    // A late post of an earlier Start keeps its record but not the count.
    if (run != run_number) {
        return;
    }
    count_label->setText(count_text(entry.number));
    status_strip->set_count(entry.number);
    update_summaries();
}

bool MonitoringApp::grab_pause_key()
{
    const bool held = pause_hotkey->grab();
    const QString key = hotkey_text(pause_hotkey->chord());
    hotkey_label->setText(held ? QStringLiteral("暂停键: %1（在任何窗口中按下：暂停或继续监控；未监控时开始监控）").arg(key)
                               : QStringLiteral("暂停键: %1（不可用：已被占用或无法使用）").arg(key));
    return held;
}

void MonitoringApp::toggle_monitoring()
{
    // An overlay holds the keyboard, so the key only arrives between them;
    // still, a watch must not start under one.
    if (overlay_open) {
        return;
    }
    if (state->monitoring.load()) {
        if (state->paused()) {
            resume_monitoring();
        } else {
            pause_monitoring();
        }
    } else if (start_btn->isEnabled()) {
        start_monitoring();
    }
}

bool MonitoringApp::paused() const { return state->monitoring.load() && state->paused(); }

void MonitoringApp::pause_monitoring()
{
    if (!state->monitoring.load() || state->paused()) {
        return;
    }
    // Waits for a capture or click in progress, then keeps the worker off the
    // desktop; the page must settle anew after the pause.
    state->set_paused(true);
    print_line("监控已暂停");
    set_watch_buttons();
    update_summaries();
}

void MonitoringApp::resume_monitoring()
{
    if (!state->paused()) {
        return;
    }
    state->set_paused(false);
    print_line("监控继续");
    set_watch_buttons();
    update_summaries();
}

void MonitoringApp::set_watch_buttons()
{
    const bool watching = state->monitoring.load();
    // While paused, Start begins a new run from 0 and Stop ends this one.
    start_btn->setEnabled(!watching || state->paused());
    stop_btn->setEnabled(watching);
    compact->set_watching(watching);
}

void MonitoringApp::update_summaries()
{
    const bool watching = state->monitoring.load();
    const bool is_paused = watching && state->paused();
    status_strip->set_paused(is_paused);
    day_label->setText(day_total_text(day_total));
    if (pause_hotkey != nullptr) {
        const QString key = hotkey_text(pause_hotkey->chord());
        if (is_paused) {
            hotkey_label->setText(
                QStringLiteral("‖ 已暂停：按 %1 继续（“开始监控”从 0 开始新的一次，“停止监控”结束）").arg(key));
        } else if (pause_hotkey->held()) {
            hotkey_label->setText(
                QStringLiteral("暂停键: %1（在任何窗口中按下：暂停或继续监控；未监控时开始监控）").arg(key));
        }
    }
    if (watching) {
        compact->set_summary(status_strip->summary(), is_paused);
    } else {
        compact->set_summary(QStringLiteral("监控已停止　") + count_label->text() + QStringLiteral("　") +
                                 day_total_text(day_total),
                             false);
    }
    update_strip();
}

void MonitoringApp::update_strip()
{
    if (state->monitoring.load() && !overlay_open && !compact_mode) {
        if (!status_strip->isVisible()) {
            status_strip->show_watching();
        }
    } else {
        status_strip->stop_showing();
    }
}

void MonitoringApp::bring_up()
{
    if (compact_mode) {
        compact->show();
        compact->raise();
        return;
    }
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void MonitoringApp::update_keep_clear()
{
    status_strip->keep_clear_of(KeepClear{state->SCREEN_REGION.get(), state->ZERO_SCORE_POSITION.get()});
}

QString screen_layout_key()
{
    QStringList screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        screens << QStringLiteral("%1x%2+%3+%4@%5")
                       .arg(area.width())
                       .arg(area.height())
                       .arg(area.x())
                       .arg(area.y())
                       .arg(screen->devicePixelRatio());
    }
    return screens.join(QLatin1Char('_'));
}

void MonitoringApp::remember_in(const QString& file)
{
    remember_file = file;
    if (QSettings(file, QSettings::IniFormat).value(QStringLiteral("form")).toString() == QStringLiteral("compact")) {
        compact_mode = true;
    }
}

void MonitoringApp::note_place(const QWidget& window, const char* key)
{
    if (remember_file.isEmpty() || !window.isVisible()) {
        return;
    }
    const ScreenRegion frame = physical_frame(window);
    QSettings file(remember_file, QSettings::IniFormat);
    file.beginGroup(screen_layout_key());
    file.setValue(QString::fromLatin1(key), QPoint(frame.x, frame.y));
}

std::optional<ScreenPoint> MonitoringApp::remembered_place(const QWidget& window, const char* key) const
{
    if (remember_file.isEmpty()) {
        return std::nullopt;
    }
    QSettings file(remember_file, QSettings::IniFormat);
    file.beginGroup(screen_layout_key());
    const QVariant value = file.value(QString::fromLatin1(key));
    if (!value.canConvert<QPoint>() || !value.isValid()) {
        return std::nullopt;
    }
    const QPoint corner = value.toPoint();
    const ScreenRegion frame = physical_frame(window);
    const ScreenRegion there{corner.x(), corner.y(), frame.width, frame.height};
    // Only a place wholly on one screen and clear of what is watched.
    const std::vector<ScreenRegion> areas = physical_work_areas();
    const bool on_screen = std::any_of(areas.begin(), areas.end(), [&](const ScreenRegion& area) {
        return there.x >= area.x && there.y >= area.y && there.x + there.width <= area.x + area.width &&
               there.y + there.height <= area.y + area.height;
    });
    if (!on_screen || !leaves_clear(there, KeepClear{state->SCREEN_REGION.get(), state->ZERO_SCORE_POSITION.get()})) {
        return std::nullopt;
    }
    return ScreenPoint{corner.x(), corner.y()};
}

void MonitoringApp::place_window(QWidget& window, const char* key)
{
    const ScreenRegion frame = physical_frame(window);
    const KeepClear keep{state->SCREEN_REGION.get(), state->ZERO_SCORE_POSITION.get()};
    const std::optional<ScreenPoint> left_at = remembered_place(window, key);
    move_frame_to(window, left_at ? *left_at : place_beside(frame.width, frame.height, keep, physical_work_areas()));
}

void MonitoringApp::place_clear_of_region()
{
    place_window(*this, "full");
    placed_at = pos();
}

void MonitoringApp::show_compact()
{
    compact_mode = true;
    if (!remember_file.isEmpty()) {
        QSettings(remember_file, QSettings::IniFormat).setValue(QStringLiteral("form"), QStringLiteral("compact"));
    }
    compact->adjustSize();
    const bool first = !compact_placed;
    if (first) {
        compact_placed = true;
        place_window(*compact, "compact");
    }
    hide();
    if (!overlay_open) {
        compact->show();
        compact->raise();
        if (first) {
            keep_compact_on_screen(20);
        }
    }
    update_strip();
}

void MonitoringApp::keep_compact_on_screen(int tries_left)
{
    // Its frame is known some time after it shows; until then its size was guessed.
    if (compact->frameGeometry() == compact->geometry() && tries_left > 0) {
        QTimer::singleShot(50, this, [this, tries_left] { keep_compact_on_screen(tries_left - 1); });
        return;
    }
    keep_on_screen(*compact);
}

void MonitoringApp::show_full()
{
    compact_mode = false;
    if (!remember_file.isEmpty()) {
        QSettings(remember_file, QSettings::IniFormat).setValue(QStringLiteral("form"), QStringLiteral("full"));
    }
    note_place(*compact, "compact");
    compact->hide();
    bring_up();
    update_strip();
}

void MonitoringApp::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    note_place(*this, "full");
}

void MonitoringApp::keep_out_of_the_way()
{
    // Only where the window still stands where it was put: once the user (or
    // anything else) has moved it, it stays where they want it.
    if (!placed_at || (pos() - *placed_at).manhattanLength() > MOVED_BY_OTHERS) {
        return;
    }
    const KeepClear keep{state->SCREEN_REGION.get(), state->ZERO_SCORE_POSITION.get()};
    if (!leaves_clear(physical_frame(*this), keep)) {
        place_clear_of_region();
    }
}

void MonitoringApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!placed && !event->spontaneous()) {
        placed = true;
        if (compact_mode) {
            // Left in its compact form last time: it opens so again.
            QTimer::singleShot(0, this, &MonitoringApp::show_compact);
        }
        // The window manager's frame is known only some time after the window
        // is shown; until then its size was guessed.
        check_clear_after_framing(20);
    }
}

void MonitoringApp::check_clear_after_framing(int tries_left)
{
    if (frameGeometry() == geometry() && tries_left > 0) {
        QTimer::singleShot(50, this, [this, tries_left] { check_clear_after_framing(tries_left - 1); });
        return;
    }
    keep_out_of_the_way();
    // Placed by a guessed frame, a taller real one may reach past the screen's edge.
    keep_on_screen(*this);
}

void MonitoringApp::show_record()
{
    if (record_dialog == nullptr) {
        record_dialog = new RecordDialog(*record, this);
        add_own_window(record_dialog, "本程序的记录窗口");
        // Over the region it would be watched instead of the page.
        const ScreenRegion frame = physical_frame(*record_dialog);
        move_frame_to(*record_dialog,
                      place_beside(frame.width, frame.height,
                                   KeepClear{state->SCREEN_REGION.get(), state->ZERO_SCORE_POSITION.get()},
                                   physical_work_areas()));
    }
    record_dialog->show();
    record_dialog->raise();
    record_dialog->activateWindow();
}

void MonitoringApp::save_record_to_folder()
{
    if (record_saver->save()) {
        save_record_btn->setToolTip(QStringLiteral("上次保存到 ") + QDir::toNativeSeparators(record_saver->last_saved()));
    }
}

void MonitoringApp::worker_notice(unsigned run, const QString& text)
{
    if (run == run_number) {
        show_status(text);
    }
}

void MonitoringApp::show_worker_status(unsigned run, const QString& text)
{
    // A stopped worker's cause would stay up all through the next watch.
    if (run != run_number) {
        return;
    }
    if (!text.isEmpty()) {
        worker_status = text;
        show_status(text);
    } else if (!worker_status.isEmpty() && status_label->text() == worker_status) {
        worker_status.clear();
        show_status({});
    }
}

void MonitoringApp::worker_failed(unsigned run, const QString& failure)
{
    if (run != run_number) {
        return;  // a later Start watches now: "stopped" would be untrue
    }
    show_status(QStringLiteral("监控已停止：") + failure);
    if (!state->monitoring.load()) {
        return;  // Stop came first
    }
    state->monitoring = false;
    state->set_paused(false);
    set_watch_buttons();
    update_summaries();
    // Not modal: the window stays usable, and a test or the user can dismiss it.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(STOPPED_TITLE),
                                QStringLiteral("监控已停止：") + failure, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

std::optional<QString> MonitoringApp::start_refusal() const
{
    const std::vector<ScreenRegion> monitors = desktop_monitors_if_known();
    if (monitors.empty()) {
        return std::nullopt;
    }
    if (const std::optional<ScreenPoint> point = state->ZERO_SCORE_POSITION.get(); point && !on_a_monitor(*point, monitors)) {
        return off_monitors_point_text(*point);
    }
    return std::nullopt;
}

void MonitoringApp::start_monitoring()
{
    // Found now rather than at the first blank page, which would go unclicked.
    // A region off the monitors is refused by the capture at once.
    if (const std::optional<QString> refusal = start_refusal()) {
        const QString text = QStringLiteral("无法开始监控：") + *refusal;
        print_error_line(text.toStdString());
        show_status(text);
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(NOT_STARTED_TITLE), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return;
    }
    // Out of a pause, the paused run ends first: a new one starts from 0.
    if (state->monitoring.load()) {
        state->stop();
    }
    if (monitor_thread.joinable()) {
        monitor_thread.join();
    }
    state->set_paused(false);
    state->monitoring = true;
    state->blank_count = 0;
    const unsigned run = ++run_number;
    count_label->setText(count_text(0));
    show_status({});
    worker_status.clear();
    // Another program may have let the key go since.
    if (pause_hotkey != nullptr && !grab_pause_key()) {
        show_status(pause_hotkey->failure());
    }
    set_watch_buttons();
    status_strip->set_count(0);
    update_keep_clear();
    update_summaries();
    // Queued: the worker emits on its own thread and never waits for the window.
    const WorkerEventsPtr events = make_worker_events(state, run);
    connect(events.get(), &WorkerEvents::zero_posted, this, &MonitoringApp::zero_counted, Qt::QueuedConnection);
    connect(events.get(), &WorkerEvents::notice_posted, this, &MonitoringApp::worker_notice, Qt::QueuedConnection);
    connect(events.get(), &WorkerEvents::status_posted, this, &MonitoringApp::show_worker_status, Qt::QueuedConnection);
    connect(events.get(), &WorkerEvents::failure_posted, this, &MonitoringApp::worker_failed, Qt::QueuedConnection);
    connect(events.get(), &WorkerEvents::question_posted, this,
            [this](unsigned from, const QString& text) {
                if (from == run_number) {
                    status_strip->set_question(text);
                }
            },
            Qt::QueuedConnection);
    status_strip->set_question({});
    monitor_thread = std::thread([state = state, settings = settings, open_io = open_io, events] {
        std::string failure;
        try {
            const std::unique_ptr<DesktopIo> io = open_io(*state, *events);
            WatchDecision decision(*state, settings.rule);
            decision.question_changed = [&events = *events](const std::string& text) { events.question(text); };
            events->judged_by = [&decision] { return decision.judged_by(); };
            monitor_loop(*state, settings, *io, decision, *events);
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "未知错误。";
        }
        // The decision it asks is gone with this scope.
        events->judged_by = nullptr;
        if (!failure.empty()) {
            events->failed(failure);
        }
    });
}

void MonitoringApp::stop_monitoring()
{
    state->stop();
    if (monitor_thread.joinable()) {
        monitor_thread.join();
    }
    state->set_paused(false);
    set_watch_buttons();
    update_summaries();
}

template <typename Run>
auto MonitoringApp::with_overlay(Run run)
{
    // The worker's clicks would land on the overlay and its captures would see it.
    state->enter_overlay();
    overlay_open = true;
    // Above everything, the strip and the compact form would stand over the
    // overlay and in its still.
    update_strip();
    compact->hide();
    struct Leave {
        MonitoringApp* window;
        ~Leave()
        {
            window->overlay_open = false;
            // Closing, given up for the question that follows: the watch stays off meanwhile.
            if (window->close_pending) {
                return;
            }
            window->state->leave_overlay();
            if (window->compact_mode) {
                window->compact->show();
            }
            window->update_keep_clear();
            window->update_strip();
        }
    } leave{this};
    return run();
}

void MonitoringApp::reselect_region()
{
    // Replaced while the worker is still kept off the desktop, the region and its
    // window together.
    const ScreenRegion current = state->SCREEN_REGION.get();
    const std::optional<ScreenRegion> region = with_overlay([this, current] {
        std::optional<ScreenRegion> framed = select_region(RegionPurpose::reselect, current);
        if (framed) {
            state->region_window.set(note_window_at(centre_of(*framed), *state));
            state->SCREEN_REGION.set(*framed);
        }
        return framed;
    });
    // Closed by the window system: the old region stays.
    if (!region) {
        return;
    }
    region_label->setText(region_text(*region));
    update_keep_clear();
    // The sample belongs to the old frame and its question; the saved ones
    // that fit are those of the new frame's size.
    clear_blank_sample();
    refresh_questions();
    print_line("新的监控区域: " + to_string(*region));
}

QImage MonitoringApp::snapshot_without_us()
{
    const ScreenRegion region = state->SCREEN_REGION.get();
    std::vector<QWidget*> ours;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        ours.push_back(window);
    }
    // The worker stays off the desktop while our windows are out of the way.
    return with_overlay([&] { return snapshot_region(region, ours); });
}

void MonitoringApp::set_zero_score_position()
{
    zero_score_btn->setEnabled(false);
    print_line("请点击屏幕上的0分位置...");
    const bool picked = with_overlay([this] {
        return run_point_picker([this](const ScreenPoint& point, PointPickerOverlay& overlay) {
            // The system would move the pointer elsewhere and click there.
            if (const std::vector<ScreenRegion> monitors = desktop_monitors_if_known();
                !monitors.empty() && !on_a_monitor(point, monitors)) {
                zero_score_btn->setEnabled(true);
                overlay.close();
                show_status(off_monitors_point_text(point) + QStringLiteral("原来的0分位置不变。"));
                return;
            }
            state->point_window.set(note_window_at(point, *state));
            state->ZERO_SCORE_POSITION.set(point);
            zero_score_label->setText(zero_score_text(point));
            point_hint_label->hide();
            zero_score_btn->setEnabled(true);
            if (status_label->text() == QString::fromStdString(unset_point_text())) {
                show_status({});
            }
            overlay.close();
            try {
                save_zero_score_position(point);
            } catch (const std::exception& error) {
                print_error_line(error.what());
                show_status(QStringLiteral("新的0分位置在本次运行中有效，但没有保存：") +
                            QString::fromUtf8(error.what()));
                return;
            }
            print_line("0分坐标已设置为: " + to_string(point));
        });
    });
    // Cancelled, or closed by the window system: the old point stays.
    if (!picked) {
        zero_score_btn->setEnabled(true);
    }
}

void MonitoringApp::save_blank_example() { save_example(true); }

void MonitoringApp::save_marked_example() { save_example(false); }

void MonitoringApp::save_example(bool blank)
{
    const QString kind = blank ? QStringLiteral("空白样例") : QStringLiteral("作答样例");
    const QString key = blank ? QStringLiteral("examples/blank") : QStringLiteral("examples/marked");
    QString& folder = blank ? blank_example_folder : marked_example_folder;
    if (folder.isEmpty() && !remember_file.isEmpty()) {
        folder = QSettings(remember_file, QSettings::IniFormat).value(key).toString();
    }
    // Each kind in a folder of its own, so that blankwatch-calibrate reads them
    // apart: the first time, beside the settings file.
    QString made_folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QDir::current().absoluteFilePath(blank ? QStringLiteral("空白卷") : QStringLiteral("作答卷"));
        if (!QFileInfo(folder).isDir() && QDir().mkpath(folder)) {
            made_folder = folder;
        }
        if (!QFileInfo(folder).isDir()) {
            folder = QDir::homePath();
        }
    }
    // A folder made only to be proposed goes again when nothing was saved into it.
    const auto drop_made_folder = [&made_folder] {
        if (!made_folder.isEmpty()) {
            QDir().rmdir(made_folder);
        }
    };
    // The picture is taken first, so it shows the page that was there at the
    // click; the worker stays off the desktop meanwhile, so no zero click
    // changes the page under the capture.
    const ScreenRegion region = state->SCREEN_REGION.get();
    QImage picture;
    try {
        picture = with_overlay([&] {
            std::vector<QWidget*> ours;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                ours.push_back(window);
            }
            return snapshot_region(region, ours);
        });
    } catch (const std::exception& error) {
        print_error_line(error.what());
        show_status(QStringLiteral("没有保存%1：").arg(kind) + QString::fromUtf8(error.what()));
        drop_made_folder();
        return;
    }

    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存%1").arg(kind),
                                                      unused_example_name(folder, blank ? QStringLiteral("blank")
                                                                                        : QStringLiteral("marked")),
                                                      QStringLiteral("PNG 图像 (*.png)"));
    if (path.isEmpty()) {
        drop_made_folder();  // cancelled
        return;
    }
    QString target = path;
    if (QFileInfo(target).suffix().isEmpty()) {
        target += QStringLiteral(".png");
    }
    if (!picture.save(target, "PNG")) {
        const QString text = QStringLiteral("没有保存%1：无法写入 %2").arg(kind, QDir::toNativeSeparators(target));
        print_error_line(text.toStdString());
        show_status(text);
        drop_made_folder();
        return;
    }
    folder = QFileInfo(target).absolutePath();
    if (folder != made_folder) {
        drop_made_folder();
    }
    if (!remember_file.isEmpty()) {
        QSettings(remember_file, QSettings::IniFormat).setValue(key, folder);
    }
    print_line("已保存" + kind.toStdString() + ": " + QDir::toNativeSeparators(target).toStdString());
}

void MonitoringApp::close_without_asking()
{
    close_without_question = true;
    close();
}

void MonitoringApp::closeEvent(QCloseEvent* event)
{
    if (asking_to_close && !close_without_question) {
        event->ignore();
        return;
    }
    if (!close_without_question && record->unsaved() > 0 && close_answered_at != record->total_added()) {
        event->ignore();
        if (overlay_open) {
            // Its hold on keyboard and pointer would leave the question unanswerable:
            // the framing is given up, and the question follows once it is gone.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* overlay = qobject_cast<OverlayBase*>(window); overlay != nullptr && overlay->is_open()) {
                    overlay->close();
                }
            }
            close_pending = true;
            QTimer::singleShot(50, this, &QWidget::close);
            return;
        }
        // No zero is clicked while the teacher decides; a cancel lets the watch go on.
        state->enter_overlay();
        const bool after_overlay = std::exchange(close_pending, false);
        asking_to_close = true;
        const bool may_close = record_saver->may_close();
        asking_to_close = false;
        if (!may_close) {
            if (close_without_question) {
                return;  // the system ended the program meanwhile: the worker stays off
            }
            state->leave_overlay();
            if (after_overlay) {
                if (compact_mode) {
                    compact->show();
                }
                update_keep_clear();
                update_strip();
            }
            return;
        }
        close_answered_at = record->total_added();
        event->accept();
    }
    QWidget::closeEvent(event);
    status_strip->hide();
    note_place(*this, "full");
    note_place(*compact, "compact");
    compact->hide();
    // The process ends without waiting for the worker, but never in the middle of
    // its click: a press without its release would leave the button held down.
    // This waits at most for one capture or click, and keeps the worker off the
    // desktop from then on.
    state->enter_overlay();
    if (overlay_open) {
        end_process_now();
    }
    QCoreApplication::quit();
}

}  // namespace blankwatch
