// The control window and its compact form on a real X server with a window
// manager, at the display scale the run was started with (QT_SCALE_FACTOR): with
// every status text in turn, every label and button keeps the room its text needs
// and the window stays within the screen's available area.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/compact_form.h"
#include "app/monitoring_app.h"
#include "platform/global_hotkey.h"
#include "watch/monitor_loop.h"

using namespace blankwatch;

namespace {

std::vector<QString> status_texts()
{
    std::vector<QString> texts{QString()};
    for (const std::string& text :
         {unset_point_text(), region_covered_text({}), region_covered_text("本程序的状态条"), point_covered_text({}),
          point_covered_text("本程序的精简窗口"), region_window_gone_text(), point_window_gone_text(),
          region_window_moved_text(), point_window_moved_text(), mouse_kept_moving_text(), flat_frame_text(),
          faded_frame_text(), sample_misfit_text()}) {
        texts.push_back(QString::fromStdString(text));
    }
    texts.push_back(QStringLiteral("暂停键 Pause 已被其他程序占用，不能用它开始或停止监控：请关闭占用它的程序，"
                                   "或在 config.json 的 PAUSE_HOTKEY 中换一个键。"));
    texts.push_back(QStringLiteral("状态条在任何显示器上都没有不遮住框选区域和0分位置的地方，已隐藏；"
                                   "监控照常进行，计数和提示请看本窗口。"));
    texts.push_back(QStringLiteral("监控已停止：无法播放提示音：打开声音设备 default 失败（设备或资源忙），"
                                   "请检查声音设置后点击“开始监控”。"));
    texts.push_back(QStringLiteral("空白卷记录没有保存：磁盘已满，写入 /home/teacher/文档/空白卷记录_2027-01-05_101500/"
                                   "第1次监控_第0017张.png 失败；已写入 16 个文件，没有写入 3 个文件，记录仍保留在本程序中。"));
    texts.push_back(QStringLiteral("新的0分位置在本次运行中有效，但没有保存：无法写入 /home/teacher/blankwatch/config.json"
                                   "（权限不够）。"));
    return texts;
}

// Why `window` does not fit: a widget smaller than its text needs, or the frame
// outside the available area. Empty when it fits.
std::string misfit(const QWidget& window)
{
    std::ostringstream why;
    const QScreen* screen = window.screen();
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!area.contains(frame)) {
        why << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
            << " outside the available area " << area.width() << "x" << area.height() << "; ";
    }
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || (qobject_cast<const QLabel*>(widget) == nullptr &&
                                     qobject_cast<const QAbstractButton*>(widget) == nullptr)) {
            continue;
        }
        const auto* label = qobject_cast<const QLabel*>(widget);
        const QSize hint = widget->sizeHint();
        const bool clipped = label != nullptr && label->wordWrap()
                                 ? widget->height() < widget->heightForWidth(widget->width()) ||
                                       widget->width() < widget->minimumSizeHint().width()
                                 : widget->width() < hint.width() || widget->height() < hint.height();
        if (clipped) {
            why << widget->objectName().toStdString() << " " << widget->width() << "x" << widget->height()
                << " below " << hint.width() << "x" << hint.height() << "; ";
        }
    }
    return why.str();
}

std::shared_ptr<MonitorState> watched_state()
{
    auto state = std::make_shared<MonitorState>();
    // In physical pixels: the left half of a 1920 x 1080 screen.
    state->SCREEN_REGION.set({40, 120, 900, 800});
    state->ZERO_SCORE_POSITION.set(ScreenPoint{1700, 980});
    return state;
}

bool framed(const QWidget& window) { return window.isVisible() && window.frameGeometry() != window.geometry(); }

}  // namespace

TEST(WindowFit, EveryStatusTextLeavesEveryLabelWholeAndTheWindowOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs a real X server";
    MonitoringApp window(watched_state(), WatchSettings{}, open_desktop_io, HotkeyChord{HOTKEY_PAUSE});
    window.place_clear_of_region();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // On a busy machine the frame's size may come late; until it does, the
    // window's own rectangle is what must fit.
    static_cast<void>(QTest::qWaitFor([&] { return framed(window); }, 10000));
    for (const QString& text : status_texts()) {
        SCOPED_TRACE(text.toStdString());
        window.show_status(text);
        // The window manager answers the resize in its own time.
        const bool fitted = QTest::qWaitFor([&] { return misfit(window).empty(); }, 5000);
        EXPECT_TRUE(fitted);
        EXPECT_EQ(misfit(window), "");
        EXPECT_EQ(window.status_label->isVisible(), !text.isEmpty());
    }
}

TEST(WindowFit, TheCompactFormFitsEveryStatusTextAndStaysOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "needs a real X server";
    MonitoringApp window(watched_state(), WatchSettings{}, open_desktop_io, HotkeyChord{HOTKEY_PAUSE});
    window.place_clear_of_region();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.show_compact();
    CompactForm& compact = *window.compact_form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&compact));
    static_cast<void>(QTest::qWaitFor([&] { return framed(compact); }, 10000));
    EXPECT_FALSE(window.isVisible());
    for (const QString& text : status_texts()) {
        SCOPED_TRACE(text.toStdString());
        window.show_status(text);
        const bool fitted = QTest::qWaitFor([&] { return misfit(compact).empty(); }, 5000);
        EXPECT_TRUE(fitted);
        EXPECT_EQ(misfit(compact), "");
        EXPECT_EQ(compact.status_label->isVisible(), !text.isEmpty());
    }
    window.show_full();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && !compact.isVisible(); }, 5000));
}
