// The overlays on a desktop of two screens: "left" at (0, 0), 800 x 600 at ratio 1,
// and "right" at (800, 0), 640 x 512 logical pixels at ratio 2 (1280 x 1024 device pixels).
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "overlays/point_picker.h"
#include "overlays/region_overlay.h"
#include "overlays/screen_beneath.h"
#include "overlays/screen_mapping.h"

using namespace blankwatch;

namespace {

QScreen* screen_named(const char* name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name)) {
            return screen;
        }
    }
    return nullptr;
}

OverlayPane* pane_on(const OverlayBase& overlay, const QScreen* screen)
{
    for (OverlayPane* pane : overlay.panes()) {
        if (pane->covered_screen() == screen) {
            return pane;
        }
    }
    return nullptr;
}

int red_pixels(QWidget& widget)
{
    const QImage picture = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += QColor(picture.pixel(x, y)) == QColor(Qt::red) ? 1 : 0;
        }
    }
    return count;
}

// A desktop still whose every pixel tells where it lies.
DesktopStill patterned_still(int width, int height)
{
    DesktopStill still{width, height, static_cast<std::size_t>(width) * 4, {}};
    still.pixels.resize(still.stride * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &still.pixels[static_cast<std::size_t>(y) * still.stride + static_cast<std::size_t>(x) * 4];
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y);
            pixel[2] = static_cast<std::uint8_t>(x / 256 * 16 + y / 256);
            pixel[3] = 0xff;
        }
    }
    return still;
}

QRgb still_pixel(const DesktopStill& still, int x, int y)
{
    const std::uint8_t* pixel = &still.pixels[static_cast<std::size_t>(y) * still.stride + static_cast<std::size_t>(x) * 4];
    return qRgb(pixel[2], pixel[1], pixel[0]);
}

class TwoScreens : public testing::Test {
protected:
    void SetUp() override
    {
        left = screen_named("left");
        right = screen_named("right");
        ASSERT_TRUE(left != nullptr && right != nullptr) << "run with QT_QPA_PLATFORM=offscreen:configfile=two_screens.json";
        ASSERT_EQ(right->geometry(), QRect(800, 0, 640, 512));
    }

    // Opens an overlay with the pointer on `screen`.
    template <typename Overlay, typename... Args>
    std::unique_ptr<Overlay> open_on(QScreen* screen, Args&&... args)
    {
        QCursor::setPos(screen->geometry().center());
        auto overlay = std::make_unique<Overlay>(std::forward<Args>(args)...);
        overlay->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(overlay.get()));
        return overlay;
    }

    QScreen* left = nullptr;
    QScreen* right = nullptr;
};

}  // namespace

TEST_F(TwoScreens, MappingKeepsEachScreensOriginAndScalesTheRest)
{
    struct Case {
        QPointF global;
        QScreen* screen;
        ScreenPoint physical;
    };
    for (const Case& c : {Case{{0, 0}, left, {0, 0}}, Case{{799, 599}, left, {799, 599}},
                          Case{{800, 0}, right, {800, 0}}, Case{{900, 50}, right, {1000, 100}},
                          Case{{1439.5, 511.5}, right, {2079, 1023}}}) {
        EXPECT_EQ(screen_holding(c.global, QGuiApplication::screens()), c.screen) << c.global.x();
        EXPECT_EQ(to_physical(c.global, *c.screen), c.physical) << c.global.x();
        EXPECT_EQ(to_physical(to_logical(c.physical, *c.screen), *c.screen), c.physical) << c.global.x();
    }
    EXPECT_EQ(screen_holding({1440, 0}, QGuiApplication::screens()), nullptr);
}

TEST_F(TwoScreens, OverlayCoversEveryScreenWithTheHintUnderThePointer)
{
    for (QScreen* pointer_screen : {left, right}) {
        auto overlay = open_on<RegionOverlay>(pointer_screen);
        ASSERT_EQ(overlay->panes().size(), 2);
        EXPECT_EQ(overlay->covered_screen(), pointer_screen) << "the overlay itself is the pane under the pointer";
        for (QScreen* screen : {left, right}) {
            OverlayPane* pane = pane_on(*overlay, screen);
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisible());
            EXPECT_EQ(pane->geometry(), screen->geometry());
            EXPECT_EQ(pane->windowTitle(), QStringLiteral("框选试卷区域"));
            EXPECT_EQ(pane->findChildren<QLabel*>().size(), screen == pointer_screen ? 1 : 0);
        }
        EXPECT_TRUE(overlay->hint_label()->isVisible());
        EXPECT_TRUE(overlay->rect().contains(overlay->hint_label()->geometry()));
        EXPECT_EQ(QWidget::mouseGrabber(), overlay.get());
        overlay->close();
        EXPECT_FALSE(pane_on(*overlay, left)->isVisible() || pane_on(*overlay, right)->isVisible())
            << "every pane closes with the overlay";
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
}

struct SecondScreenDrag {
    const char* name;
    bool grabbed;  // the overlay holds the pointer; otherwise the pane gets the events itself
};

class TwoScreensDrag : public TwoScreens, public testing::WithParamInterface<SecondScreenDrag> {};

TEST_P(TwoScreensDrag, OnTheSecondScreenIsFramedInPhysicalPixelsAndShownThere)
{
    auto overlay = open_on<RegionOverlay>(left);
    OverlayPane* pane = pane_on(*overlay, right);
    ASSERT_NE(pane, nullptr);
    if (!GetParam().grabbed) {
        overlay->releaseMouse();
    }
    // Logical (100, 50) and (200, 150) on the right screen: device pixels twice as far from its origin.
    QTest::mousePress(pane, Qt::LeftButton, Qt::NoModifier, {100, 50});
    QTest::mouseMove(pane, {200, 150});
    EXPECT_GT(red_pixels(*overlay->band_of(*pane)), 0) << "the band shows on the screen it is drawn on";
    EXPECT_EQ(red_pixels(*overlay->band()), 0);
    // The picture is in device pixels: the top edge at logical y = 50, the left one at x = 100.
    const QImage band = overlay->band_of(*pane)->grab().toImage();
    EXPECT_EQ(QColor(band.pixel(300, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(band.pixel(200, 200)), QColor(Qt::red));
    EXPECT_NE(QColor(band.pixel(300, 200)), QColor(Qt::red));
    QTest::mouseRelease(pane, Qt::LeftButton, Qt::NoModifier, {200, 150});

    ASSERT_TRUE(overlay->region().has_value());
    EXPECT_EQ(*overlay->region(), (ScreenRegion{1000, 100, 200, 200}));
    EXPECT_FALSE(overlay->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoScreensDrag,
                         testing::Values(SecondScreenDrag{"held_pointer", true}, SecondScreenDrag{"own_events", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwoScreens, DragAcrossScreensSpansBoth)
{
    auto overlay = open_on<RegionOverlay>(left);
    // Events arrive at the grabbing window wherever the pointer is: (900, 50)
    // relative to the left pane is (100, 50) on the right screen.
    QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, {700, 500});
    QTest::mouseMove(overlay.get(), {900, 50});
    EXPECT_GT(red_pixels(*overlay->band()), 0);
    EXPECT_GT(red_pixels(*overlay->band_of(*pane_on(*overlay, right))), 0);
    QTest::mouseRelease(overlay.get(), Qt::LeftButton, Qt::NoModifier, {900, 50});
    ASSERT_TRUE(overlay->region().has_value());
    EXPECT_EQ(*overlay->region(), (ScreenRegion{700, 100, 300, 400}));
}

TEST_F(TwoScreens, PickOnTheSecondScreenGivesItsPhysicalPoint)
{
    std::vector<ScreenPoint> clicks;
    auto overlay = open_on<PointPickerOverlay>(right, [&clicks](const ScreenPoint& at, PointPickerOverlay& picker) {
        clicks.push_back(at);
        picker.close();
    });
    QTest::mouseClick(overlay.get(), Qt::LeftButton, Qt::NoModifier, {320, 256});
    EXPECT_EQ(clicks, (std::vector<ScreenPoint>{{800 + 640, 512}}));
    EXPECT_TRUE(overlay->picked());
}

TEST_F(TwoScreens, StillOfTheDesktopIsCutAtEachScreensPhysicalPixels)
{
    // The right screen's 1280 x 1024 device pixels lie right of the left one's 800.
    const DesktopStill still = patterned_still(2080, 1024);
    const std::optional<std::vector<QPixmap>> parts = screens_in_still(still, {right, left});
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    const struct {
        const QPixmap& part;
        QPoint origin;
        QSize size;
        qreal ratio;
    } cases[] = {{(*parts)[0], {800, 0}, {1280, 1024}, 2.0}, {(*parts)[1], {0, 0}, {800, 600}, 1.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.part.size(), c.size);
        EXPECT_EQ(c.part.devicePixelRatio(), c.ratio);
        const QImage image = c.part.toImage();
        for (int y = 0; y < c.size.height(); y += 7) {
            for (int x = 0; x < c.size.width(); x += 5) {
                ASSERT_EQ(image.pixel(x, y), still_pixel(still, c.origin.x() + x, c.origin.y() + y))
                    << "at (" << x << ", " << y << ") of the screen at " << c.origin.x();
            }
        }
    }
    // A still that misses a column of a screen (the desktop grew since) gives nothing.
    EXPECT_FALSE(screens_in_still(patterned_still(2079, 1024), {left, right}).has_value());
    EXPECT_FALSE(screens_in_still(patterned_still(2080, 1023), {left, right}).has_value());
    EXPECT_FALSE(screens_in_still(DesktopStill{}, {left}).has_value());
}
