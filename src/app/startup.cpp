#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <QStyleFactory>

#include "app/monitoring_app.h"
#include "app/pause_hotkey.h"
#include "app/qt_messages.h"
#include "app/settings.h"
#include "overlays/region_overlay.h"
#include "platform/console.h"
#include "platform/platform_error.h"
#include "platform/session.h"

namespace blankwatch {

namespace {

const char* const UI_FONT = "微软雅黑";

// A program started by double-click has no console, so the message also goes
// into a box.
int fail_startup(const std::string& message)
{
    print_error_line(message);
    QMessageBox::critical(nullptr, QStringLiteral("试卷空白监控系统 - 无法启动"), QString::fromStdString(message));
    return 1;
}

// Render the Chinese texts in one face where the window's font is not installed.
void substitute_missing_ui_font()
{
    const QString wanted = QString::fromUtf8(UI_FONT);
    if (QFontDatabase::families().contains(wanted)) {
        return;
    }
    const QStringList candidates = {
        QStringLiteral("Microsoft YaHei"),    QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("WenQuanYi Zen Hei"),  QStringLiteral("Droid Sans Fallback"),
    };
    QStringList installed;
    for (const QString& family : candidates) {
        if (QFontDatabase::families().contains(family)) {
            installed << family;
        }
    }
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (!installed.contains(family)) {
            installed << family;
        }
    }
    if (!installed.isEmpty()) {
        QFont::insertSubstitutions(wanted, installed);
    }
}

// In the user's own runtime folder, named after the desktop, so runs on other
// displays (parallel test servers, other seats) don't block each other.
QString instance_lock_path(const std::string& desktop_key)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/blankwatch-") + QString::fromStdString(desktop_key) + QStringLiteral(".lock");
}

// One watch per desktop: two would each click their own point. A lock left by a
// crashed run is taken over once its process is gone. Empty when it is ours.
std::string take_instance_lock(QLockFile& lock, const std::string& desktop_key)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        return {};
    }
    if (lock.error() == QLockFile::LockFailedError) {
        return "试卷空白监控系统已经在这个桌面上运行（" + desktop_key + "），不能再启动一个：请使用已经打开的窗口。";
    }
    return "无法创建防止重复启动的锁文件 " + lock.fileName().toStdString() + "，程序没有启动。";
}

WatchSettings watch_settings_of(const RunSettings& values)
{
    WatchSettings watch;
    watch.rule = BlankRule{values.blank_threshold, values.mark_window, values.mark_window_limit};
    watch.check_interval = values.check_interval;
    watch.settle_time = values.settle_time;
    return watch;
}

}  // namespace

int run_blankwatch(int argc, char** argv)
{
    std::string desktop_key;
    try {
        prepare_process_for_desktop();
        check_desktop_session();
        desktop_key = desktop_instance_key();
    } catch (const PlatformError& error) {
        print_error_line(error.what());
        return 1;
    }

    keep_qt_notes_from_users();
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The control window ends the run when it closes; overlays closing before it
    // exists must not.
    QApplication::setQuitOnLastWindowClosed(false);
    substitute_missing_ui_font();

    QLockFile instance_lock(instance_lock_path(desktop_key));
    if (const std::string refused = take_instance_lock(instance_lock, desktop_key); !refused.empty()) {
        return fail_startup(refused);
    }

    SettingsJson settings;
    try {
        settings = load_settings();
    } catch (const SettingsError& error) {
        return fail_startup(error.what());
    }

    auto state = std::make_shared<MonitorState>();
    const std::optional<ScreenRegion> region = select_region();
    // The overlay was closed by the window system: the user wants out.
    if (!region) {
        return 0;
    }
    state->SCREEN_REGION.set(*region);

    WatchSettings watch;
    HotkeyChord pause_key;
    try {
        const RunSettings values = take_run_settings(settings);
        state->ZERO_SCORE_POSITION.set(values.zero_score_position);
        watch = watch_settings_of(values);
        pause_key = parse_pause_hotkey(values.pause_hotkey, SETTINGS_FILE_NAME);
    } catch (const SettingsError& error) {
        return fail_startup(error.what());
    }

    MonitoringApp window(state, watch, open_desktop_monitor_io, pause_key);
    window.place_clear_of_region();
    window.show();
    const int status = QApplication::exec();

    std::fflush(stdout);
    std::fflush(stderr);
    // A worker may still be inside a cycle; ending here skips the static
    // destructors it could race with.
    if (window.worker_may_be_running()) {
        instance_lock.unlock();
        std::_Exit(status);
    }
    return status;
}

}  // namespace blankwatch
