#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QStyleFactory>

#include "app/desktop_claim.h"
#include "app/monitoring_app.h"
#include "app/pause_hotkey.h"
#include "app/qt_translations.h"
#include "platform/qt_messages.h"
#include "settings/settings.h"
#include "overlays/region_overlay.h"
#include "platform/desktop_still.h"
#include "platform/platform_error.h"
#include "platform/process.h"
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

// Beside config.json: what the program printed, for a window program whose
// lines no console shows.
const char* const LOG_FILE_NAME = "blankwatch.log";

const char* const ALREADY_RUNNING =
    "试卷空白监控系统已经在这个桌面上运行，不能再启动一个：请使用已经打开的窗口。";

std::string held_by_other_text(const std::string& holder)
{
    return "试卷空白监控系统不能启动：本程序在这个桌面上的运行标记 _BLANKWATCH_WATCH 被另一个程序占用（" + holder +
           "），那不是试卷空白监控系统。请关闭那个程序后再启动。";
}

// Asked by the system to end (a closed terminal, Ctrl+C, logging off): as if the control
// window were closed, without asking about the record (nobody may be there to
// answer), which waits for a click in progress. Before that window
// exists no worker runs, and nothing is left to finish.
void end_on_request()
{
    QCoreApplication* app = QCoreApplication::instance();
    const auto end = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MonitoringApp*>(widget)) {
                window->close_without_asking();
                return;
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    };
    if (app == nullptr) {
        end();
    }
    QMetaObject::invokeMethod(app, end, Qt::QueuedConnection);
}

}  // namespace

// Over 80 lines: the start-up in the order it must happen, each step with its own message and exit.
int run_blankwatch(int argc, char** argv)
{
    // First, while this is the only thread: every later one inherits the mask.
    catch_end_requests(end_on_request);
    try {
        prepare_process_for_desktop();
        check_desktop_session();
    } catch (const PlatformError& error) {
        print_error_line(error.what());
        return 1;
    }

    // Read while the toolkit starts: the first overlay shows it on a desktop that blends no windows.
    std::future<DesktopStill> desktop_read = start_reading_desktop();

    keep_qt_notes_from_users();
    QApplication app(argc, argv);
    // Before any box can show: its standard buttons read 确定 and 取消.
    install_qt_translations(app);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The control window ends the run when it closes; overlays closing before it
    // exists must not.
    QApplication::setQuitOnLastWindowClosed(false);

    // Held until the process ends, however it ends (by the keeper from here on).
    std::unique_ptr<InstanceClaim> claim;
    // A holder that ends between the look and the question leaves the claim free: tried again.
    for (int tries = 0; !claim && tries < 3; ++tries) {
        try {
            claim = claim_desktop();
        } catch (const PlatformError& error) {
            return fail_startup(error.what());
        }
        if (claim) {
            break;
        }
        // One watch per desktop: the running one comes forward instead.
        const ClaimHolder holder = ask_claim_holder_forward();
        if (holder.watch) {
            print_line("试卷空白监控系统已经在这个桌面上运行：已把它的窗口调到前面。");
            return 0;
        }
        if (!holder.other.empty()) {
            return fail_startup(held_by_other_text(holder.other));
        }
    }
    if (!claim) {
        return fail_startup(ALREADY_RUNNING);
    }
    auto* keeper = new ClaimKeeper(std::move(claim), &app);

    // Only now, the desktop's one watch: a button held by synthetic input is no
    // click of ours in progress, but one a run left held when it ended mid-click.
    if (release_synthetic_button()) {
        print_line("鼠标左键被模拟输入一直按着（可能是上次运行在点击0分时意外结束），已把它松开。");
    }

    // Only in the settings folder: a start in some other folder leaves nothing behind there.
    if (QFileInfo::exists(QString::fromUtf8(SETTINGS_FILE_NAME))) {
        keep_log_file(LOG_FILE_NAME);
    }
    SettingsJson settings;
    try {
        settings = load_settings();
    } catch (const SettingsError& error) {
        return fail_startup(error.what());
    }

    auto state = std::make_shared<MonitorState>();
    const std::optional<ScreenRegion> region = select_region(RegionPurpose::startup, std::nullopt, desktop_read.get());
    // The overlay was closed by the window system: the user wants out.
    if (!region) {
        return 0;
    }
    state->SCREEN_REGION.set(*region);

    WatchSettings watch;
    HotkeyChord pause_key;
    try {
        watch = take_watch_settings(settings, settings_file_in_full());
        state->ZERO_SCORE_POSITION.set(watch.zero_score_position);
        // The windows that show the page and the zero button now; a zero waits
        // while either is covered.
        state->region_window.set(note_window_at(centre_of(*region), *state));
        if (watch.zero_score_position) {
            state->point_window.set(note_window_at(*watch.zero_score_position, *state));
        }
        pause_key = parse_pause_hotkey(watch.pause_hotkey, settings_file_in_full());
    } catch (const SettingsError& error) {
        return fail_startup(error.what());
    }

    // Only the control window asks for its font by name; reading the system's
    // font list takes longer than putting the overlay on the screen.
    substitute_missing_ui_font();
    MonitoringApp window(state, watch, open_desktop_io, pause_key);
    QObject::connect(keeper, &ClaimKeeper::forward_requested, &window, &MonitoringApp::bring_up);
    QObject::connect(keeper, &ClaimKeeper::lost_changed, &window, [&window, said = QString()](const QString& text) mutable {
        if (!text.isEmpty()) {
            print_error_line(text.toStdString());
            window.show_status(text);
        } else if (window.status_label->text() == said) {
            window.show_status({});  // cleared only if nothing else was said since
        }
        said = text;
    });
    if (!keeper->lost().isEmpty()) {
        window.show_status(keeper->lost());
    }
    // Beside the settings: where the teacher left the window, and in which form.
    window.remember_in(QDir::current().absoluteFilePath(QString::fromLatin1(WINDOW_PLACES_FILE_NAME)));
    window.place_clear_of_region();
    window.show();
    const int status = QApplication::exec();
    // The session's end quits the event loop before the window's own close may
    // have run: close it now, which waits for a click in progress (the teacher
    // was asked about the record when the session asked).
    if (window.isVisible()) {
        window.close_without_asking();
    }

    std::fflush(stdout);
    std::fflush(stderr);
    // A worker may still be inside a cycle; ending here skips the static
    // destructors it could race with.
    if (window.worker_may_be_running()) {
        std::_Exit(status);
    }
    return status;
}

}  // namespace blankwatch
