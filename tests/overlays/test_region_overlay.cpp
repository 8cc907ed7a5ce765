#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "overlays/region_overlay.h"
#include "overlays/screen_mapping.h"

using namespace blankwatch;

namespace {

class RegionOverlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        overlay = std::make_unique<RegionOverlay>(QGuiApplication::primaryScreen());
        overlay->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        closed = std::make_unique<QSignalSpy>(overlay.get(), &RegionOverlay::closed);
    }

    std::unique_ptr<RegionOverlay> overlay;
    std::unique_ptr<QSignalSpy> closed;
};

}  // namespace

TEST_F(RegionOverlayTest, IsAFramelessStayOnTopTranslucentCoverOfThePrimaryScreen)
{
    EXPECT_EQ(overlay->windowTitle(), QStringLiteral("框选试卷区域"));
    EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(overlay->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(overlay->windowOpacity(), 0.3, 0.005);  // kept as an 8-bit alpha
    EXPECT_EQ(overlay->geometry(), QGuiApplication::primaryScreen()->geometry());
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
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionOverlayDrag,
                         testing::Values(DragCase{"down_right", {100, 100}, {300, 200}, {100, 100, 200, 100}},
                                         DragCase{"up_left", {300, 200}, {100, 100}, {100, 100, 200, 100}},
                                         DragCase{"up_right", {100, 200}, {300, 100}, {100, 100, 200, 100}},
                                         DragCase{"one_pixel", {10, 10}, {11, 11}, {10, 10, 1, 1}},
                                         DragCase{"no_movement", {40, 50}, {40, 50}, {40, 50, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionOverlayTest, EscapeClosesWithoutARegion)
{
    QTest::keyClick(overlay.get(), Qt::Key_Escape);
    EXPECT_FALSE(overlay->region().has_value());
    EXPECT_EQ(closed->count(), 1);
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
    overlay->on_release(QPointF(200, 200));
    EXPECT_FALSE(overlay->region().has_value());
    EXPECT_EQ(closed->count(), 1);
}

TEST_F(RegionOverlayTest, DrawsNothingBeforeThePressAndARedBandAfter)
{
    EXPECT_EQ(overlay->rect(), nullptr);
    overlay->on_drag(QPointF(50, 50));
    EXPECT_EQ(overlay->rect(), nullptr);
    EXPECT_EQ(overlay->cursor().shape(), Qt::ArrowCursor);

    overlay->on_press(QPointF(20, 30));
    ASSERT_NE(overlay->rect(), nullptr);
    EXPECT_EQ(overlay->rect()->geometry(), QRect(QPoint(0, 0), overlay->size()));
    EXPECT_EQ(overlay->rect()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(overlay->cursor().shape(), Qt::CrossCursor);

    overlay->on_drag(QPointF(120, 80));
    QCoreApplication::processEvents();
    const QImage picture = overlay->rect()->grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(70, 30)), QColor(Qt::red));   // top edge
    EXPECT_EQ(QColor(picture.pixel(20, 55)), QColor(Qt::red));   // left edge
    EXPECT_NE(QColor(picture.pixel(70, 55)), QColor(Qt::red));   // unfilled inside
}

TEST(SelectRegion, RepeatsWithAFreshOverlayUntilTheRegionIsValid)
{
    // Each run is answered once from the event loop, as soon as its overlay holds
    // the grab: Escape, a click without movement, then a real drag.
    int run = 0;
    QPointer<RegionOverlay> answered;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* overlay = qobject_cast<RegionOverlay*>(QWidget::mouseGrabber());
        if (overlay == nullptr || !overlay->isVisible() || QWidget::keyboardGrabber() != overlay ||
            overlay == answered) {
            return;
        }
        answered = overlay;
        EXPECT_EQ(overlay->rect(), nullptr) << "every run starts from fresh state";
        switch (run++) {
        case 0:
            QTest::keyClick(overlay, Qt::Key_Escape);
            break;
        case 1:
            QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, {5, 5});
            break;
        default:
            QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, {30, 40});
            QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, {80, 60});
        }
    });
    driver.start(20);

    testing::internal::CaptureStdout();
    const ScreenRegion region = select_region();
    const std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ(region, (ScreenRegion{30, 40, 50, 20}));
    EXPECT_EQ(run, 3);
    EXPECT_EQ(printed, "未选择有效区域，请重新框选...\n未选择有效区域，请重新框选...\n");
}

TEST(ScreenMapping, RegionBetweenCornersExcludesTheFarColumnAndRow)
{
    EXPECT_EQ(region_between({10, 5}, {20, 9}), (ScreenRegion{10, 5, 10, 4}));
    EXPECT_EQ(region_between({20, 9}, {10, 5}), (ScreenRegion{10, 5, 10, 4}));
    EXPECT_EQ(region_between({-30, -40}, {-10, 0}), (ScreenRegion{-30, -40, 20, 40}));
}
