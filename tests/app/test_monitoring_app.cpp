#include <QLabel>
#include <QLayout>
#include <optional>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/monitoring_app.h"
#include "app/status_strip.h"
#include "decision/blank_sample.h"
#include "record/zero_record.h"
#include <QMessageBox>
#include <QApplication>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>

using namespace blankwatch;

namespace {

struct ExpectedWidget {
    const char* name;
    const char* text;
    bool enabled;
};

QWidget* widget_named(MonitoringApp& window, const char* name)
{
    return window.findChild<QWidget*>(QString::fromLatin1(name));
}

std::shared_ptr<MonitorState> state_with_point(std::optional<ScreenPoint> point)
{
    auto state = std::make_shared<MonitorState>();
    state->ZERO_SCORE_POSITION.set(point);
    return state;
}

// A desktop that can't be opened, or whose first capture fails.
class FailingIo : public DesktopIo {
public:
    void capture(const ScreenRegion&, GrayFrame&) override { throw std::runtime_error("截图失败：测试"); }
    void tone() override {}
    ScreenPoint pointer_position() override { return {}; }
    void move_pointer(const ScreenPoint&) override {}
    bool click(const ScreenPoint&) override { return true; }
    Covering covering(const WindowPlace&, const ScreenRegion&, const std::vector<OwnWindow>&) override { return {}; }
    double now() override { return 0.0; }
    void sleep(double) override {}
};

// A desktop whose tone can't be played: reports that, then keeps the worker
// paused until Stop.
class SilentIo : public FailingIo {
public:
    SilentIo(MonitorState& state, MonitorEvents& events) : state_(state), events_(events) {}
    void capture(const ScreenRegion&, GrayFrame& frame) override
    {
        frame = GrayFrame{2, 2, {1, 2, 3, 4}};
        if (!reported_) {
            reported_ = true;
            events_.notice("无法播放提示音：测试");
        }
    }
    void sleep(double seconds) override { state_.pause(seconds); }

private:
    MonitorState& state_;
    MonitorEvents& events_;
    bool reported_ = false;
};

// A desktop that shows the same written page until Stop.
class WaitingIo : public FailingIo {
public:
    explicit WaitingIo(MonitorState& state) : state_(state) {}
    void capture(const ScreenRegion&, GrayFrame& frame) override { frame = GrayFrame{2, 2, {1, 2, 3, 4}}; }
    void sleep(double seconds) override { state_.pause(seconds); }

private:
    MonitorState& state_;
};

using OpenDesktop = std::function<std::unique_ptr<DesktopIo>(MonitorState&, MonitorEvents&)>;

QMessageBox* stopped_box()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->windowTitle() == QStringLiteral("试卷空白监控系统 - 监控已停止")) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

TEST(MonitoringApp, StartsWithTheTextsAndStatesOfAFreshRun)
{
    MonitoringApp window(state_with_point(std::nullopt), WatchSettings{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), QStringLiteral("试卷空白监控系统"));
    const ExpectedWidget expected[] = {
        {"start_btn", "开始监控", true},          {"stop_btn", "停止监控", false},
        {"select_btn", "重新框选区域", true},     {"count_label", "空白卷数量: 0", true},
        {"zero_score_btn", "0分位置", true},      {"zero_score_label", "0分坐标: (0, 0)", true},
    };
    int previous_end = 0;  // one past the previous widget's last row
    int expected_gap = 10;  // above the first widget; neighbours' free space adds up to 20
    for (const ExpectedWidget& row : expected) {
        SCOPED_TRACE(row.name);
        QWidget* widget = widget_named(window, row.name);
        ASSERT_NE(widget, nullptr);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(row.text));
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), QString::fromUtf8(row.text));
        }
        EXPECT_EQ(widget->isEnabled(), row.enabled);
        // Top to bottom in this order.
        EXPECT_EQ(widget->geometry().top() - previous_end, expected_gap);
        previous_end = widget->geometry().bottom() + 1;
        expected_gap = 20;
    }
}

TEST(MonitoringApp, ButtonsSpanTheWidthLessTwentyPixelsAndLabelsAreCentred)
{
    MonitoringApp window(state_with_point(std::nullopt), WatchSettings{});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(600, 700);
    QCoreApplication::processEvents();

    for (QPushButton* button : {window.start_btn, window.stop_btn, window.select_btn, window.zero_score_btn}) {
        EXPECT_EQ(button->geometry().left(), 20);
        EXPECT_EQ(button->geometry().right(), window.width() - 21);
    }
    for (QLabel* label : {window.count_label, window.zero_score_label}) {
        EXPECT_NEAR(label->geometry().center().x(), window.width() / 2, 1);
        EXPECT_LT(label->width(), window.width() - 40);
    }
    // The zero-score button is 10 px taller than the others: 5 px more above and below its text.
    EXPECT_EQ(window.zero_score_btn->height(), window.select_btn->height() + 10);
}

TEST(MonitoringApp, OpensAt400WideAndCannotBeMadeSmallerThanItsRows)
{
    MonitoringApp window(state_with_point(std::nullopt), WatchSettings{});
    // 400 x 500 at least; taller when the rows below the main widgets need it.
    const QSize opened = window.size();
    EXPECT_EQ(opened.width(), 400);
    EXPECT_GE(opened.height(), 500);
    EXPECT_GE(opened.height(), window.layout()->minimumSize().height());
    EXPECT_EQ(window.minimumSize(), opened);
    window.show();
    window.resize(200, 300);
    EXPECT_EQ(window.size(), opened);
    window.resize(700, 1000);
    EXPECT_EQ(window.size(), QSize(700, 1000));
}

TEST(MonitoringApp, PointLabelShowsThePointInForceWhenBuilt)
{
    MonitoringApp window(state_with_point(ScreenPoint{812, 604}), WatchSettings{});
    EXPECT_EQ(window.zero_score_label->text(), QStringLiteral("0分坐标: (812, 604)"));
}

TEST(MonitoringApp, WorkerFailureShowsInTheWindowAndReturnsTheButtonsToStopped)
{
    const auto cases = {
        std::make_pair("open", OpenDesktop([](MonitorState&, MonitorEvents&) -> std::unique_ptr<DesktopIo> {
            throw std::runtime_error("截图失败：测试");
        })),
        std::make_pair("capture", OpenDesktop([](MonitorState&, MonitorEvents&) {
            return std::unique_ptr<DesktopIo>(std::make_unique<FailingIo>());
        })),
    };
    for (const auto& [name, factory] : cases) {
        SCOPED_TRACE(name);
        MonitoringApp window(state_with_point(ScreenPoint{1, 2}), WatchSettings{}, factory);
        window.show();
        window.start_monitoring();
        EXPECT_FALSE(window.start_btn->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.start_btn->isEnabled(); }, 10000));
        EXPECT_FALSE(window.stop_btn->isEnabled());
        EXPECT_TRUE(window.status_label->isVisible());
        EXPECT_EQ(window.status_label->text(), QStringLiteral("监控已停止：截图失败：测试"));
        QMessageBox* box = stopped_box();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isModal());
        EXPECT_TRUE(box->text().contains(QStringLiteral("截图失败：测试")));
        box->close();
        QCoreApplication::processEvents();

        // Start works again and clears the old message.
        window.start_monitoring();
        EXPECT_FALSE(window.status_label->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.start_btn->isEnabled(); }, 10000));
        if (QMessageBox* again = stopped_box()) {
            again->close();
        }
        window.stop_monitoring();
    }
}

TEST(MonitoringApp, NoticeShowsWhileTheWatchGoesOnAndStopReturnsFromALongPause)
{
    WatchSettings settings;
    settings.check_interval = 3600.0;
    MonitoringApp window(state_with_point(ScreenPoint{1, 2}), settings,
                         [](MonitorState& state, MonitorEvents& events) {
                             return std::unique_ptr<DesktopIo>(std::make_unique<SilentIo>(state, events));
                         });
    window.show();
    window.start_monitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.status_label->isVisible(); }, 10000));
    EXPECT_EQ(window.status_label->text(), QStringLiteral("无法播放提示音：测试"));
    EXPECT_FALSE(window.start_btn->isEnabled());
    EXPECT_TRUE(window.stop_btn->isEnabled());
    EXPECT_EQ(stopped_box(), nullptr);

    // The worker is in its hour-long pause: Stop must not wait it out.
    window.stop_monitoring();
    EXPECT_FALSE(window.worker_may_be_running());
    EXPECT_TRUE(window.start_btn->isEnabled());
}

TEST(MonitoringApp, ThePauseKeyPausesAndResumesOneRunAndStartStillBeginsANewOne)
{
    const std::shared_ptr<MonitorState> state = state_with_point(ScreenPoint{1, 2});
    MonitoringApp window(state, WatchSettings{}, [](MonitorState& shared, MonitorEvents&) {
        return std::unique_ptr<DesktopIo>(std::make_unique<WaitingIo>(shared));
    });
    window.show();
    auto* strip = qobject_cast<StatusStrip*>(window.status_strip_widget());
    ASSERT_NE(strip, nullptr);
    window.toggle_monitoring();  // stopped: the key starts a watch
    ZeroEntry entry;
    entry.run = 1;
    entry.number = 1;
    entry.time = QDateTime::currentDateTime();
    window.zero_counted(1, entry, Thumbnail{});

    struct Step {
        const char* what;
        std::function<void()> act;
        bool paused;
        bool start_enabled;
        const char* count;
        const char* strip_words;
    };
    const Step steps[] = {
        {"the key pauses", [&] { window.toggle_monitoring(); }, true, true, "空白卷数量: 1", "已暂停"},
        {"the key resumes", [&] { window.toggle_monitoring(); }, false, false, "空白卷数量: 1", "监控中"},
        {"paused again", [&] { window.toggle_monitoring(); }, true, true, "空白卷数量: 1", "已暂停"},
        {"Start while paused begins a new run", [&] { window.start_btn->click(); }, false, false, "空白卷数量: 0",
         "监控中"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(state->monitoring.load());
        EXPECT_EQ(window.paused(), step.paused);
        EXPECT_EQ(state->paused(), step.paused);
        EXPECT_EQ(window.start_btn->isEnabled(), step.start_enabled);
        EXPECT_TRUE(window.stop_btn->isEnabled());
        EXPECT_EQ(window.count_label->text(), QString::fromUtf8(step.count));
        // The day's total counts over every run.
        EXPECT_EQ(window.day_label->text(), QStringLiteral("今天共 1 张"));
        EXPECT_TRUE(strip->isVisible());
        EXPECT_TRUE(strip->summary().contains(QString::fromUtf8(step.strip_words))) << strip->summary().toStdString();
        EXPECT_TRUE(strip->summary().contains(QStringLiteral("今天共 1 张")));
    }
    window.stop_btn->click();
    EXPECT_FALSE(state->monitoring.load());
    EXPECT_FALSE(state->paused());
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(window.zero_record().entries().size(), 1U);
}

TEST(MonitoringApp, PostsOfAStoppedWorkerNeverChangeTheWatchThatFollows)
{
    // Worker threads run one after the other: Stop waits for each.
    int opened = 0;
    MonitoringApp window(state_with_point(ScreenPoint{1, 2}), WatchSettings{},
                         [&opened](MonitorState& state, MonitorEvents& events) -> std::unique_ptr<DesktopIo> {
                             if (opened++ == 0) {
                                 events.notice("无法播放提示音：测试");
                                 events.status("区域被遮住：测试");
                                 events.counted(7, GrayFrame{2, 2, {1, 2, 3, 4}});
                                 throw std::runtime_error("截图失败：测试");
                             }
                             return std::make_unique<WaitingIo>(state);
                         });
    window.show();
    window.start_monitoring();
    // No events are handled in between: all the first worker posted reaches the
    // window only once the second Start watches.
    window.stop_monitoring();
    window.start_monitoring();
    QCoreApplication::sendPostedEvents(&window);

    ASSERT_EQ(window.zero_record().entries().size(), 1u) << "the posts were delivered; the zero was clicked";
    EXPECT_EQ(window.zero_record().entries().front().number, 7);
    EXPECT_EQ(window.count_label->text(), QStringLiteral("空白卷数量: 0"));
    EXPECT_FALSE(window.status_label->isVisibleTo(&window)) << window.status_label->text().toStdString();
    EXPECT_FALSE(window.start_btn->isEnabled());
    EXPECT_TRUE(window.stop_btn->isEnabled());
    EXPECT_EQ(stopped_box(), nullptr);
    EXPECT_TRUE(window.worker_may_be_running());
    window.stop_monitoring();
    EXPECT_EQ(opened, 2);
}

TEST(MonitoringApp, AFailureThatMeetsStopIsStillShown)
{
    MonitoringApp window(state_with_point(ScreenPoint{1, 2}), WatchSettings{},
                         [](MonitorState&, MonitorEvents&) -> std::unique_ptr<DesktopIo> {
                             throw std::runtime_error("截图失败：测试");
                         });
    window.show();
    window.start_monitoring();
    window.stop_monitoring();
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.status_label->text(), QStringLiteral("监控已停止：截图失败：测试"));
    EXPECT_TRUE(window.start_btn->isEnabled());
    EXPECT_EQ(stopped_box(), nullptr) << "Stop was pressed: no box says the watch stopped";
}

TEST(MonitoringApp, AWorkerThatOutlivesTheWindowPostsIntoNothing)
{
    std::promise<void> window_gone;
    std::promise<void> posted;
    std::future<void> posted_all = posted.get_future();
    {
        MonitoringApp window(state_with_point(ScreenPoint{1, 2}), WatchSettings{},
                             [gone = window_gone.get_future().share(),
                              &posted](MonitorState&, MonitorEvents& events) -> std::unique_ptr<DesktopIo> {
                                 gone.wait();
                                 events.notice("无法播放提示音：测试");
                                 events.status("区域被遮住：测试");
                                 events.counted(1, GrayFrame{2, 2, {1, 2, 3, 4}});
                                 posted.set_value();
                                 throw std::runtime_error("截图失败：测试");
                             });
        window.show();
        window.start_monitoring();
    }  // closed while watching: the worker is let go, not waited for
    window_gone.set_value();
    ASSERT_EQ(posted_all.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Handling what the worker posted must not reach the freed window; a
    // window of the next run gets none of it either.
    MonitoringApp next(state_with_point(ScreenPoint{1, 2}), WatchSettings{});
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(next.status_label->isVisibleTo(&next));
    EXPECT_EQ(next.count_label->text(), QStringLiteral("空白卷数量: 0"));
    EXPECT_TRUE(next.zero_record().entries().empty());
}

TEST(MonitoringApp, ClearingTheSampleEmptiesTheSharedValueAndTheButtonWaitsForTheNextOne)
{
    const std::shared_ptr<MonitorState> state = state_with_point(std::nullopt);
    MonitoringApp window(state, WatchSettings{});
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 未设置"));
    EXPECT_FALSE(window.clear_sample_btn->isEnabled());
    EXPECT_TRUE(window.sample_btn->isEnabled());
    // As if a sample had been taken: the worker reads it from the shared state.
    state->BLANK_SAMPLE.set(std::make_shared<const BlankSample>(cv::Mat(40, 60, CV_8UC1, cv::Scalar(240))));
    window.clear_sample_btn->setEnabled(true);
    window.clear_sample_btn->click();
    EXPECT_EQ(state->BLANK_SAMPLE.get(), nullptr);
    EXPECT_EQ(window.sample_label->text(), QStringLiteral("空白样本: 未设置"));
    EXPECT_FALSE(window.clear_sample_btn->isEnabled());
}

TEST(MonitoringApp, TextFormats)
{
    EXPECT_EQ(sample_text(std::nullopt), QStringLiteral("空白样本: 未设置"));
    EXPECT_EQ(sample_text(ScreenRegion{10, 20, 640, 400}), QStringLiteral("空白样本: 已设置（640×400）"));
    EXPECT_EQ(count_text(0), QStringLiteral("空白卷数量: 0"));
    EXPECT_EQ(count_text(1234), QStringLiteral("空白卷数量: 1234"));
    EXPECT_EQ(zero_score_text({-5, 7}), QStringLiteral("0分坐标: (-5, 7)"));
}
