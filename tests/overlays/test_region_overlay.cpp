// Over 400 lines: the framing overlay's cases share one set of pointer and key helpers.
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

#include "overlays/point_picker.h"
#include "overlays/region_overlay.h"
#include "overlays/screen_mapping.h"
#include "platform/desktop_still.h"

using namespace blankwatch;

namespace {

class RegionOverlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        overlay = std::make_unique<RegionOverlay>();
        overlay->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        closed = std::make_unique<QSignalSpy>(overlay.get(), &RegionOverlay::closed);
    }

    bool has_red(QWidget& widget) const
    {
        const QImage picture = widget.grab().toImage();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (QColor(picture.pixel(x, y)) == QColor(Qt::red)) {
                    return true;
                }
            }
        }
        return false;
    }

    std::unique_ptr<RegionOverlay> overlay;
    std::unique_ptr<QSignalSpy> closed;
};

// Answers each overlay that select_region or run_point_picker opens once, from
// the event loop, as soon as it holds keyboard and pointer.
class OverlayDriver {
public:
    explicit OverlayDriver(std::function<void(OverlayBase&, int run)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* overlay = qobject_cast<OverlayBase*>(QWidget::mouseGrabber());
            if (overlay == nullptr || !overlay->is_open() || QWidget::keyboardGrabber() != overlay ||
                overlay == answered_) {
                return;
            }
            answered_ = overlay;
            answer_(*overlay, runs_++);
        });
        timer_.start(10);
    }

    int runs() const { return runs_; }

private:
    std::function<void(OverlayBase&, int)> answer_;
    QTimer timer_;
    QPointer<OverlayBase> answered_;
    int runs_ = 0;
};

}  // namespace

TEST_F(RegionOverlayTest, IsAFramelessStayOnTopTranslucentCoverOfTheScreen)
{
    EXPECT_EQ(overlay->windowTitle(), QStringLiteral("框选试卷区域"));
    EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(overlay->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(overlay->tint().alphaF(), 0.3, 0.005);  // kept as an 8-bit alpha
    EXPECT_EQ(overlay->tint().rgb(), overlay->palette().color(QPalette::Window).rgb());
    EXPECT_EQ(overlay->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(overlay->panes().size(), 1);
}

struct DragCase {
    const char* name;
    QPoint press;
    QPoint release;
    ScreenRegion expected;
};

class RegionOverlayDrag : public RegionOverlayTest, public testing::WithParamInterface<DragCase> {};

TEST_P(RegionOverlayDrag, ReleaseGivesTheSpannedRegionAndCloses)
{
    const DragCase& drag = GetParam();
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, drag.press);
    QTest::mouseMove(overlay.get(), (drag.press + drag.release) / 2);
    QTest::mouseRelease(overlay.get(), Qt::LeftButton, Qt::NoModifier, drag.release);

    ASSERT_TRUE(overlay->region().has_value());
    EXPECT_EQ(*overlay->region(), drag.expected);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->closed_by_window_system());
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionOverlayDrag,
                         testing::Values(DragCase{"down_right", {100, 100}, {300, 200}, {100, 100, 200, 100}},
                                         DragCase{"up_left", {300, 200}, {100, 100}, {100, 100, 200, 100}},
                                         DragCase{"up_right", {100, 200}, {300, 100}, {100, 100, 200, 100}},
                                         DragCase{"one_pixel", {10, 10}, {11, 11}, {10, 10, 1, 1}},
                                         DragCase{"no_movement", {40, 50}, {40, 50}, {40, 50, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionOverlayTest, OtherButtonsFrameNothing)
{
    QTest::mousePress(overlay.get(), Qt::RightButton, Qt::NoModifier, {10, 10});
    QTest::mouseRelease(overlay.get(), Qt::RightButton, Qt::NoModifier, {90, 90});
    EXPECT_TRUE(overlay->is_open());
    EXPECT_FALSE(overlay->band()->isVisible());
}

TEST_F(RegionOverlayTest, EscapeClosesWithoutARegionAsTheUsersAnswer)
{
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->region().has_value());
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(overlay->closed_by_window_system());
}

TEST_F(RegionOverlayTest, EscapeAfterAPressStillLeavesNoRegion)
{
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->region().has_value());
    EXPECT_EQ(closed->count(), 1);
}

TEST_F(RegionOverlayTest, ReleaseWithoutAPressClosesWithoutARegion)
{
    overlay->on_release({200, 200});
    EXPECT_FALSE(overlay->region().has_value());
    EXPECT_EQ(closed->count(), 1);
    EXPECT_FALSE(overlay->closed_by_window_system());
}

TEST_F(RegionOverlayTest, AltF4AndAnyOtherCloseCountAsTheWindowSystemsClose)
{
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, {10, 10});
    QTest::keyClick(overlay.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(closed->count(), 1);
    EXPECT_TRUE(overlay->closed_by_window_system());
    EXPECT_FALSE(overlay->region().has_value());

    RegionOverlay other;
    other.open();
    other.close();
    EXPECT_TRUE(other.closed_by_window_system());
}

TEST_F(RegionOverlayTest, DrawsNothingBeforeThePressAndARedBandAfter)
{
    RubberBandSurface* band = overlay->band();
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->isVisible());
    overlay->on_drag({50, 50});
    EXPECT_FALSE(band->isVisible());
    EXPECT_FALSE(has_red(*overlay));
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);

    overlay->on_press({20, 30});
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->geometry(), QRect(QPoint(0, 0), overlay->size()));
    EXPECT_EQ(band->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::CrossCursor);
    EXPECT_FALSE(has_red(*band)) << "a press alone draws nothing";

    overlay->on_drag({120, 80});
    QImage picture = band->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(70, 30)), QColor(Qt::red));  // top edge
    EXPECT_EQ(QColor(picture.pixel(20, 55)), QColor(Qt::red));  // left edge
    EXPECT_NE(QColor(picture.pixel(70, 55)), QColor(Qt::red));  // unfilled inside

    // The band follows the pointer: the old rectangle goes.
    overlay->on_drag({60, 50});
    picture = band->grab().toImage();
    EXPECT_NE(QColor(picture.pixel(100, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(40, 30)), QColor(Qt::red));

    // A second press in the same run starts over on the same surface.
    overlay->on_press({200, 200});
    EXPECT_EQ(overlay->band(), band);
    EXPECT_FALSE(has_red(*band));
}

TEST_F(RegionOverlayTest, HintSaysHowToFrameAndHowToLeaveLegiblyUntilThePress)
{
    const QLabel* hint = overlay->hint_label();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), region_hint(RegionPurpose::startup));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("Esc")));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("退出")));
    EXPECT_TRUE(region_hint(RegionPurpose::reselect).contains(QStringLiteral("保留")));
    EXPECT_TRUE(overlay->rect().contains(hint->geometry())) << "the whole hint is on the screen";
    // Nearly opaque, whatever shows through the overlay.
    EXPECT_GE(hint->palette().color(QPalette::Window).alphaF(), 0.85);
    EXPECT_TRUE(hint->autoFillBackground());

    overlay->on_press({20, 30});
    EXPECT_FALSE(hint->isVisible()) << "the hint gives way to what is being framed";
}

TEST(SelectRegion, RepeatsWithAFreshOverlayUntilTheRegionIsValid)
{
    // Escape, a click without movement, a shaky click, then a real drag.
    std::vector<QString> hints;
    OverlayDriver driver([&hints](OverlayBase& overlay, int run) {
        EXPECT_FALSE(static_cast<RegionOverlay&>(overlay).band()->isVisible()) << "every run starts afresh";
        hints.push_back(overlay.hint_label() != nullptr ? overlay.hint_label()->text() : QString());
        switch (run) {
        case 0:
            QTest::keyClick(&overlay, Qt::Key_Escape);
            break;
        case 1:
            QTest::mouseClick(&overlay, Qt::LeftButton, Qt::NoModifier, {5, 5});
            break;
        case 2:
            QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, {30, 40});
            QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, {33, 42});
            break;
        default:
            QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, {30, 40});
            QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, {80, 90});
        }
    });

    testing::internal::CaptureStdout();
    const std::optional<ScreenRegion> region = select_region();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(region, (ScreenRegion{30, 40, 50, 50}));
    EXPECT_EQ(driver.runs(), 4);
    const std::string too_small = region_refusal({30, 40, 3, 2}, {}).value().toStdString();
    EXPECT_EQ(printed, "未选择有效区域，请重新框选...\n未选择有效区域，请重新框选...\n" + too_small +
                           "\n未选择有效区域，请重新框选...\n");
    // Only the overlay after the refused one says why, on the screen.
    ASSERT_EQ(hints.size(), 4u);
    EXPECT_EQ(hints[2], region_hint(RegionPurpose::startup));
    EXPECT_TRUE(hints[3].startsWith(QString::fromStdString(too_small))) << hints[3].toStdString();
}

// On a desktop that blends no windows: the first overlay shows the still read
// before it, tinted; the next one, after the teacher's Escape, reads the screen anew.
TEST(SelectRegion, OnlyTheFirstOverlayShowsTheStillReadBeforeIt)
{
    // Without a display there is no compositor, so the overlay is opaque.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    DesktopStill still{size.width(), size.height(), static_cast<std::size_t>(size.width()) * 4, {}};
    still.pixels.resize(still.stride * static_cast<std::size_t>(size.height()));
    for (std::size_t i = 0; i < still.pixels.size(); ++i) {
        still.pixels[i] = i % 4 == 3 ? 0xff : static_cast<std::uint8_t>(i * 7 / 3);
    }
    QImage expected = QImage(still.pixels.data(), size.width(), size.height(), static_cast<qsizetype>(still.stride),
                             QImage::Format_RGB32)
                          .copy();
    std::vector<QImage> shown;
    OverlayDriver driver([&](OverlayBase& overlay, int run) {
        EXPECT_FALSE(overlay.translucent());
        if (run == 0) {
            QPainter(&expected).fillRect(expected.rect(), overlay.tint());
        }
        shown.push_back(overlay.grab().toImage());
        if (run == 0) {
            QTest::keyClick(&overlay, Qt::Key_Escape);
        } else {
            QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, {30, 40});
            QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, {80, 90});
        }
    });
    testing::internal::CaptureStdout();
    const std::optional<ScreenRegion> region = select_region(RegionPurpose::startup, std::nullopt, std::move(still));
    testing::internal::GetCapturedStdout();
    qputenv("DISPLAY", display);

    EXPECT_EQ(region, (ScreenRegion{30, 40, 50, 50}));
    ASSERT_EQ(shown.size(), 2u);
    // The rows between the hint's two places, at the top or the bottom.
    const auto shows_expected = [&](const QImage& image) {
        for (int y = size.height() * 2 / 5; y < size.height() * 3 / 5; y += 3) {
            for (int x = 0; x < size.width(); x += 3) {
                if (QColor(image.pixel(x, y)).rgb() != QColor(expected.pixel(x, y)).rgb()) {
                    return ::testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
                }
            }
        }
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(shows_expected(shown[0]));
    EXPECT_FALSE(shows_expected(shown[1]));
}

TEST(RegionRefusal, TooSmallOrOffTheMonitorsIsRefused)
{
    // A 1920x1080 monitor beside a 1280x1024 one: the strip below the second is on no monitor.
    const std::vector<ScreenRegion> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        ScreenRegion region;
        const char* reason;  // nullptr: accepted
    };
    const Case cases[] = {
        {{100, 100, 800, 600}, nullptr},
        {{100, 100, 32, 32}, nullptr},
        {{1800, 100, 400, 300}, nullptr},  // across both monitors
        {{100, 100, 31, 400}, "太小"},
        {{100, 100, 400, 31}, "太小"},
        {{100, 100, 1, 1}, "太小"},
        {{100, 100, 6, 4}, "太小"},
        {{2000, 1000, 300, 60}, "不在任何显示器上"},
        {{3100, 100, 300, 300}, "不在任何显示器上"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> refusal = region_refusal(c.region, monitors);
        if (c.reason == nullptr) {
            EXPECT_FALSE(refusal.has_value()) << to_string(c.region);
        } else {
            ASSERT_TRUE(refusal.has_value()) << to_string(c.region);
            EXPECT_TRUE(refusal->contains(QString::fromUtf8(c.reason))) << refusal->toStdString();
        }
    }
    // Where the monitors lie is unknown: only the size counts.
    EXPECT_FALSE(region_refusal({3100, 100, 300, 300}, {}).has_value());
}

TEST(SelectRegion, WindowSystemCloseGivesNothingAndOpensNoFreshOverlay)
{
    for (const RegionPurpose purpose : {RegionPurpose::startup, RegionPurpose::reselect}) {
        OverlayDriver driver([](OverlayBase& overlay, int) {
            QTest::mousePress(&overlay, Qt::LeftButton, Qt::NoModifier, {30, 40});
            overlay.close();
        });
        testing::internal::CaptureStdout();
        const std::optional<ScreenRegion> region = select_region(purpose);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(region.has_value());
        EXPECT_EQ(driver.runs(), 1);
        EXPECT_EQ(printed, "");
    }
}

struct QuitCase {
    const char* name;
    std::function<void()> quit;
};

class SelectRegionWhileQuitting : public testing::TestWithParam<QuitCase> {};

// The control window closing while an overlay is open ends the application's
// loops; the overlay must go with them instead of being opened afresh.
TEST_P(SelectRegionWhileQuitting, StopsWithoutAFreshOverlay)
{
    OverlayDriver driver([](OverlayBase&, int) { GetParam().quit(); });
    std::optional<std::optional<ScreenRegion>> result;
    std::string printed;
    QTimer::singleShot(0, [&] {
        testing::internal::CaptureStdout();
        result = select_region(RegionPurpose::reselect);
        printed = testing::internal::GetCapturedStdout();
    });
    QApplication::exec();

    ASSERT_TRUE(result.has_value()) << "select_region returned";
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(driver.runs(), 1);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectRegionWhileQuitting,
                         testing::Values(QuitCase{"quit", [] { QCoreApplication::quit(); }},
                                         QuitCase{"exit", [] { QCoreApplication::exit(0); }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PickCase {
    const char* name;
    std::function<void(OverlayBase&)> answer;
    bool picked;
};

class PointPicker : public testing::TestWithParam<PickCase> {};

TEST_P(PointPicker, OnlyAPrimaryClickPicksAPoint)
{
    OverlayDriver driver([](OverlayBase& overlay, int) { GetParam().answer(overlay); });
    std::vector<ScreenPoint> clicks;
    const bool picked = run_point_picker([&clicks](const ScreenPoint& at, PointPickerOverlay& overlay) {
        clicks.push_back(at);
        EXPECT_TRUE(overlay.isVisible()) << "the handler closes the overlay itself";
        overlay.close();
    });

    EXPECT_EQ(picked, GetParam().picked);
    EXPECT_EQ(driver.runs(), 1);
    if (GetParam().picked) {
        EXPECT_EQ(clicks, (std::vector<ScreenPoint>{{3, 2}}));
    } else {
        EXPECT_TRUE(clicks.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointPicker,
    testing::Values(
        // (QTest takes a null position for the window's centre.)
        PickCase{"primary_click",
                 [](OverlayBase& o) { QTest::mouseClick(&o, Qt::LeftButton, Qt::NoModifier, {3, 2}); }, true},
        PickCase{"escape_cancels", [](OverlayBase& o) { QTest::keyClick(&o, Qt::Key_Escape); }, false},
        PickCase{"alt_f4_cancels", [](OverlayBase& o) { QTest::keyClick(&o, Qt::Key_F4, Qt::AltModifier); }, false},
        PickCase{"right_click_then_escape",
                 [](OverlayBase& o) {
                     QTest::mouseClick(&o, Qt::RightButton, Qt::NoModifier, {10, 10});
                     QTest::keyClick(&o, Qt::Key_Escape);
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PointPickerHint, SaysWhatToClickAndHowToCancel)
{
    PointPickerOverlay overlay([](const ScreenPoint&, PointPickerOverlay&) {});
    EXPECT_TRUE(overlay.windowTitle().isEmpty());
    overlay.open();
    ASSERT_NE(overlay.hint_label(), nullptr);
    EXPECT_TRUE(overlay.hint_label()->isVisible());
    EXPECT_EQ(overlay.hint_label()->text(), picker_hint());
    EXPECT_TRUE(picker_hint().contains(QStringLiteral("0分")));
    EXPECT_TRUE(picker_hint().contains(QStringLiteral("Esc")));
}

// Lines of the hint as laid out: its height over the font's line spacing.
int hint_lines(const QLabel& hint)
{
    const QMargins margins = hint.contentsMargins();
    return (hint.height() - margins.top() - margins.bottom()) / QFontMetrics(hint.font()).lineSpacing();
}

TEST(OverlayHint, EveryHintKeepsItsOwnLinesWhereTheScreenIsWideEnough)
{
    const std::vector<std::pair<std::optional<ScreenRegion>, RegionPurpose>> cases = {
        {std::nullopt, RegionPurpose::startup},
        {std::nullopt, RegionPurpose::reselect},
        {ScreenRegion{10, 10, 100, 100}, RegionPurpose::reselect},
    };
    for (const auto& [current, purpose] : cases) {
        RegionOverlay overlay(purpose, {}, current);
        overlay.open();
        ASSERT_NE(overlay.hint_label(), nullptr);
        const int lines = static_cast<int>(overlay.hint_label()->text().count(QLatin1Char('\n'))) + 1;
        EXPECT_EQ(hint_lines(*overlay.hint_label()), lines) << overlay.hint_label()->text().toStdString();
        overlay.close();
    }
    PointPickerOverlay picker([](const ScreenPoint&, PointPickerOverlay&) {});
    picker.open();
    ASSERT_NE(picker.hint_label(), nullptr);
    EXPECT_EQ(hint_lines(*picker.hint_label()), 2);
}

TEST(OverlayHint, MovesAwayFromThePointerAndBack)
{
    PointPickerOverlay picker([](const ScreenPoint&, PointPickerOverlay&) {});
    picker.open();
    QLabel* hint = picker.hint_label();
    ASSERT_NE(hint, nullptr);
    const QRect first = hint->geometry();
    const auto move_to = [&picker](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), picker.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&picker, &move);
    };
    // Over the hint: it goes elsewhere, clear of the pointer.
    move_to(first.center());
    EXPECT_NE(hint->geometry(), first);
    EXPECT_FALSE(hint->geometry().adjusted(-40, -40, 40, 40).contains(first.center()));
    // Over its new place: it goes back.
    const QRect second = hint->geometry();
    move_to(second.center());
    EXPECT_EQ(hint->geometry(), first);
    EXPECT_FALSE(picker.picked()) << "a move picks nothing";
}

TEST(RegionOverlayCurrent, ReselectOutlinesTheRegionInUseUntilTheOverlayCloses)
{
    RegionOverlay plain(RegionPurpose::reselect);
    EXPECT_EQ(plain.current_outline(), nullptr);

    RegionOverlay overlay(RegionPurpose::reselect, {}, ScreenRegion{40, 30, 100, 60});
    overlay.open();
    RubberBandSurface* outline = overlay.current_outline();
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->isVisible());
    EXPECT_TRUE(overlay.hint_label()->text().contains(QStringLiteral("蓝色虚线")));
    const QImage picture = outline->grab().toImage();
    const auto blue_near = [&picture](int x0, int y0) {
        for (int y = y0 - 1; y <= y0 + 1; ++y) {
            for (int x = x0 - 6; x <= x0 + 6; ++x) {
                const QColor c(picture.pixel(x, y));
                if (c.blue() > 150 && c.red() < 80) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(blue_near(90, 30)) << "top edge";
    EXPECT_TRUE(blue_near(90, 89)) << "bottom edge: the last row inside the region";
    EXPECT_FALSE(blue_near(90, 60)) << "unfilled";
    // A new frame is drawn beside it, in red.
    overlay.on_press({200, 200});
    overlay.on_drag({260, 240});
    EXPECT_TRUE(outline->isVisible());
}

TEST(ScreenMapping, RegionBetweenCornersExcludesTheFarColumnAndRow)
{
    EXPECT_EQ(region_between({10, 5}, {20, 9}), (ScreenRegion{10, 5, 10, 4}));
    EXPECT_EQ(region_between({20, 9}, {10, 5}), (ScreenRegion{10, 5, 10, 4}));
    EXPECT_EQ(region_between({-30, -40}, {-10, 0}), (ScreenRegion{-30, -40, 20, 40}));
}
