// A page file shown in a window on the X server of $DISPLAY, as a marking
// program shows a scan, and captured the way the watch captures it: its count
// must be the count blankwatch-calibrate takes from the file.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QWidget>

#include "calibrate/page_image.h"
#include "decision/gray_image.h"
#include "decision/page_measure.h"
#include "decision/watch_decision.h"
#include "platform/x11/x11_connection.h"
#include "watch/desktop_io.h"
#include "watch/monitor_loop.h"
#include "watch/screen_check.h"
// Last: Xlib's macros (None, Bool) clash with the headers above.
#include "platform/x11/x11_screen_capture.h"

using namespace blankwatch;

namespace {

constexpr int PAGE_X = 200, PAGE_Y = 150, PAGE_WIDTH = 360, PAGE_HEIGHT = 260;

// Shaded, noisy paper with a few coloured strokes; the alpha version leaves
// the paper out, so that only the ink is opaque.
QImage written_page(bool transparent_paper)
{
    QImage page(PAGE_WIDTH, PAGE_HEIGHT, transparent_paper ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t state = 977;
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
        for (int x = 0; x < PAGE_WIDTH; ++x) {
            state = state * 1664525u + 1013904223u;
            const int paper = 238 - x / 20 - y / 30 + static_cast<int>(state >> 29) - 4;
            page.setPixel(x, y, transparent_paper ? qRgba(0, 0, 0, 0) : qRgb(paper + 3, paper, paper - 2));
        }
    }
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 45, 150), 2.2, Qt::SolidLine, Qt::RoundCap));
    QPainterPath stroke(QPointF(30, 60));
    for (int i = 0; i < 8; ++i) {
        stroke.cubicTo(QPointF(45 + 35 * i, 30), QPointF(60 + 35 * i, 30), QPointF(55 + 35 * i, 62));
    }
    painter.drawPath(stroke);
    // Red pencil and a half-transparent highlighter: colour and partial cover.
    painter.setPen(QPen(QColor(200, 40, 40), 1.5));
    painter.drawLine(QPointF(40, 150), QPointF(300, 170));
    painter.setPen(QPen(QColor(250, 230, 40, 120), 9));
    painter.drawLine(QPointF(50, 210), QPointF(280, 205));
    return page;
}

// A window with no frame that no window manager moves, showing one image file
// the way an image viewer does: read by Qt, drawn over white.
class PageView : public QWidget {
public:
    explicit PageView(const QString& path) : image_(path)
    {
        setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                       Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(PAGE_X, PAGE_Y, image_.width(), image_.height());
    }

    bool has_image() const { return !image_.isNull(); }
    bool painted() const { return painted_; }

    // What the window shows, as a capture would deliver it.
    QImage expected() const
    {
        QImage shown(image_.size(), QImage::Format_RGB32);
        QPainter painter(&shown);
        paint_on(painter);
        return shown;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paint_on(painter);
        painted_ = true;
    }

private:
    void paint_on(QPainter& painter) const
    {
        painter.fillRect(QRect(QPoint(0, 0), image_.size()), Qt::white);
        painter.drawImage(0, 0, image_);
    }

    QImage image_;
    bool painted_ = false;
};

// Pixels of the frame whose B, G, R bytes differ from the image's.
long differing_pixels(const BgrxFrame& frame, const QImage& image)
{
    long differ = 0;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* got = frame.data + static_cast<std::size_t>(y) * frame.stride;
        const auto* want = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < frame.width; ++x) {
            const QRgb pixel = want[x];
            differ += got[4 * x] != qBlue(pixel) || got[4 * x + 1] != qGreen(pixel) ||
                      got[4 * x + 2] != qRed(pixel);
        }
    }
    return differ;
}

class NoEvents : public MonitorEvents {
public:
    void counted(int, const GrayFrame&) override {}
    void notice(const std::string&) override {}
};

class CalibrateScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_shared<X11Connection>();
        capture = std::make_unique<X11ScreenCapture>(connection);
        desktop = open_desktop_io(state, events);
    }

    QString write(const QImage& image, const char* name, const char* format, int quality = -1)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QImageWriter writer(path, format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<X11ScreenCapture> capture;
    // The watch's own desktop seam, for its check.
    MonitorState state;
    NoEvents events;
    std::unique_ptr<DesktopIo> desktop;
};

TEST_F(CalibrateScreen, PageOnScreenCountsAsItsFile)
{
    const QImage page = written_page(false);
    QImage blank(PAGE_WIDTH, PAGE_HEIGHT, QImage::Format_RGB32);
    blank.fill(qRgb(236, 236, 233));
    struct Case {
        const char* name;
        QImage image;
        const char* format;
        int quality;
    };
    const Case cases[] = {
        {"page.png", page, "png", -1},
        {"page.jpg", page, "jpeg", 55},
        {"page.bmp", page, "bmp", -1},
        {"gray.png", page.convertToFormat(QImage::Format_Grayscale8), "png", -1},
        {"ink-only.png", written_page(true), "png", -1},
        {"blank.jpg", blank, "jpeg", 40},
    };
    const ScreenRegion region{PAGE_X, PAGE_Y, PAGE_WIDTH, PAGE_HEIGHT};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.image, c.name, c.format, c.quality);
        const QImage file_image = load_page_image(path);
        const PageMeasure measured = measure_page_image(file_image, 12);
        const PageMeasure& from_file = measured;

        PageView view(path);
        ASSERT_TRUE(view.has_image());
        const QImage expected = view.expected();
        view.show();
        // The window is up once Qt has painted it and the server shows those pixels.
        BgrxFrame frame;
        long differ = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (differ != 0 && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            if (view.painted()) {
                frame = capture->capture(region);
                differ = differing_pixels(frame, expected);
            }
            if (differ != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        EXPECT_EQ(differ, 0) << "the screen never showed the file's pixels";

        const PageMeasure on_screen = measure_page(gray_from_bgrx(frame), 12);
        EXPECT_EQ(on_screen.marked, from_file.marked);
        EXPECT_EQ(on_screen.total, from_file.total);
        if (std::string(c.name) == "blank.jpg") {
            EXPECT_LT(from_file.marked, 100) << "flat paper should show next to no marks";
        } else {
            EXPECT_GT(from_file.marked, 1000) << "the strokes should be marked";
        }

        // The watch's own check, with each limit half a pixel either side of the file's counts.
        const double total = static_cast<double>(from_file.total);
        const double in_window = std::round(measured.window_max_share * 144.0);
        const auto watch_check = [&](BlankRule rule) {
            WatchDecision decision(state, rule);
            GrayFrame judged;
            return is_blank_screen(region, *desktop, state.desktop_turn(), decision, judged);
        };
        EXPECT_TRUE(watch_check(BlankRule{1.0 - (static_cast<double>(from_file.marked) + 0.5) / total, 12,
                                          (in_window + 0.5) / 144.0}));
        if (from_file.marked > 0) {
            EXPECT_FALSE(watch_check(BlankRule{1.0 - (static_cast<double>(from_file.marked) - 0.5) / total, 12,
                                               (in_window + 0.5) / 144.0}))
                << "by count";
            EXPECT_FALSE(watch_check(BlankRule{1.0 - (static_cast<double>(from_file.marked) + 0.5) / total, 12,
                                               (in_window - 0.5) / 144.0}))
                << "by window";
        }
        view.hide();
        QCoreApplication::processEvents();
    }
}

}  // namespace
