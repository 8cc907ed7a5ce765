#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/monitoring_app.h"
#include "app/run_values.h"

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

}  // namespace

TEST(MonitoringApp, StartsWithTheTextsAndStatesOfAFreshRun)
{
    ZERO_SCORE_POSITION.set({0, 0});
    MonitoringApp window;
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
    MonitoringApp window;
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

TEST(MonitoringApp, CannotBeMadeSmallerThan400By500)
{
    MonitoringApp window;
    EXPECT_EQ(window.size(), QSize(400, 500));
    EXPECT_EQ(window.minimumSize(), QSize(400, 500));
    window.show();
    window.resize(200, 300);
    EXPECT_EQ(window.size(), QSize(400, 500));
    window.resize(700, 800);
    EXPECT_EQ(window.size(), QSize(700, 800));
}

TEST(MonitoringApp, PointLabelShowsThePointInForceWhenBuilt)
{
    ZERO_SCORE_POSITION.set({812, 604});
    MonitoringApp window;
    EXPECT_EQ(window.zero_score_label->text(), QStringLiteral("0分坐标: (812, 604)"));
    ZERO_SCORE_POSITION.set({0, 0});
}

TEST(MonitoringApp, TextFormats)
{
    EXPECT_EQ(count_text(0), QStringLiteral("空白卷数量: 0"));
    EXPECT_EQ(count_text(1234), QStringLiteral("空白卷数量: 1234"));
    EXPECT_EQ(zero_score_text({-5, 7}), QStringLiteral("0分坐标: (-5, 7)"));
}
