#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calibrate/page_batch.h"
#include "calibrate/page_image.h"
#include "decision/gray_image.h"
#include "decision/page_measure.h"
#include "platform/qt_messages.h"

using namespace blankwatch;

namespace {

// A page of known count: 100 x 100 white with a one-pixel column of gray 240
// (exactly 100 marked pixels) and, optionally, an isolated dot of the same gray (one more).
QImage known_page(bool with_dot)
{
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(qRgb(255, 255, 255));
    for (int y = 0; y < 100; ++y) {
        page.setPixel(20, y, qRgb(240, 240, 240));
    }
    if (with_dot) {
        page.setPixel(70, 50, qRgb(240, 240, 240));
    }
    return page;
}

// Coloured ink on shaded, noisy paper: every channel matters to the gray value.
QImage busy_page()
{
    QImage page(160, 120, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 29) - 4;
            const int paper = 230 - x / 8 + noise;
            const bool ink = (x + 2 * y) % 37 < 3 && y > 10 && y < 100;
            page.setPixel(x, y, ink ? qRgb(30 + noise, 40, 150 - noise) : qRgb(paper + 2, paper, paper - 3));
        }
    }
    return page;
}

class PageImage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QImage& image, const QString& name, const char* format, int quality = -1)
    {
        const QString path = dir.filePath(name);
        QImageWriter writer(path, format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        return path;
    }

    QString write_bytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QByteArray bytes_of(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The message for a page that can't be read; empty when it could be read.
    // Both routes, to the B,G,R,X image and straight to gray, must give it alike.
    std::string failure_of(const QString& path)
    {
        const auto failure = [&](auto&& load) -> std::string {
            try {
                load(path);
            } catch (const PageImageError& error) {
                return error.what();
            }
            return {};
        };
        const std::string by_image = failure([](const QString& p) { load_page_image(p); });
        const std::string by_gray = failure([](const QString& p) { load_page_gray(p); });
        EXPECT_EQ(by_image, by_gray);
        return by_gray;
    }

    QTemporaryDir dir;
};

// The gray image of a capture holding the same pixels, the way the watch sees them.
cv::Mat gray_as_captured(const QImage& page)
{
    cv::Mat bgrx(page.height(), page.width(), CV_8UC4);
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            bgrx.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<std::uint8_t>(qBlue(pixel)),
                                                 static_cast<std::uint8_t>(qGreen(pixel)),
                                                 static_cast<std::uint8_t>(qRed(pixel)), 0);
        }
    }
    return gray_from_bgrx(bgrx_view(bgrx));
}

}  // namespace

TEST_F(PageImage, LosslessFilesGiveTheCountOfTheirPixels)
{
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        for (bool dot : {false, true}) {
            const QImage page = known_page(dot);
            const QString path = write(page, QStringLiteral("known-%1.%2").arg(dot).arg(format), format);
            const PageMeasure count = measure_page_image(load_page_image(path), 12);
            EXPECT_EQ(count.marked, dot ? 101 : 100);
            EXPECT_EQ(count.total, 10000);
            // The strict rule at 0.99: 100 of 10 000 is blank, 101 is not.
            EXPECT_EQ(is_blank_ratio(count.ratio, 0.99), !dot);
        }
    }
}

TEST_F(PageImage, FilesBecomeTheBgrxBytesOfACapture)
{
    const QImage page = busy_page();
    const cv::Mat expected_gray = gray_as_captured(page);
    const PageMeasure expected = measure_page(expected_gray, 12);
    ASSERT_GT(expected.marked, 0);

    const QImage gray_page = page.convertToFormat(QImage::Format_Grayscale8);
    const QImage indexed = page.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    struct Stored {
        const char* name;
        QImage image;  // what the file holds
        const char* format;
    };
    const Stored stored[] = {
        {"rgb.png", page, "png"},
        {"rgb888.png", page.convertToFormat(QImage::Format_RGB888), "png"},
        {"rgb.bmp", page, "bmp"},
        {"gray.png", gray_page, "png"},
        {"indexed.png", indexed, "png"},
        {"opaque-alpha.png", page.convertToFormat(QImage::Format_ARGB32), "png"},
    };
    for (const Stored& s : stored) {
        SCOPED_TRACE(s.name);
        const QImage loaded = load_page_image(write(s.image, s.name, s.format));
        ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
        ASSERT_EQ(loaded.size(), page.size());
        const QImage reference = s.image.convertToFormat(QImage::Format_RGB32);
        bool same_pixels = true;
        for (int y = 0; y < page.height() && same_pixels; ++y) {
            for (int x = 0; x < page.width() && same_pixels; ++x) {
                same_pixels = qRed(loaded.pixel(x, y)) == qRed(reference.pixel(x, y)) &&
                              qGreen(loaded.pixel(x, y)) == qGreen(reference.pixel(x, y)) &&
                              qBlue(loaded.pixel(x, y)) == qBlue(reference.pixel(x, y));
            }
        }
        EXPECT_TRUE(same_pixels);
        const cv::Mat gray = gray_from_bgrx(frame_of(loaded));
        const cv::Mat reference_gray = gray_as_captured(reference);
        EXPECT_EQ(cv::countNonZero(gray != reference_gray), 0);
        // The gray route skips the B,G,R,X image where it can, to the same gray.
        EXPECT_EQ(cv::countNonZero(load_page_gray(write(s.image, QStringLiteral("again-") + s.name, s.format)) !=
                                   reference_gray),
                  0);
        const PageMeasure count = measure_page_image(loaded, 12);
        const PageMeasure reference_count = measure_page(reference_gray, 12);
        EXPECT_EQ(count.marked, reference_count.marked);
        EXPECT_EQ(count.total, reference_count.total);
        if (s.image.format() == QImage::Format_RGB32 || s.image.format() == QImage::Format_RGB888) {
            EXPECT_EQ(count.marked, expected.marked);
        }
    }
}

TEST_F(PageImage, BmpRowsReadStraightToGrayAsQtReadsThem)
{
    // Odd widths pad each row; a negative height stores the rows top-down.
    for (const int width : {160, 161, 163}) {
        SCOPED_TRACE(width);
        const QImage page = busy_page().copy(0, 0, width, 120);
        const QByteArray bottom_up = bytes_of(write(page, QStringLiteral("w%1.bmp").arg(width), "bmp"));
        const std::int32_t stride = (width * 3 + 3) / 4 * 4;
        const int pixels_at = static_cast<int>(static_cast<std::uint8_t>(bottom_up[10]));
        ASSERT_EQ(bottom_up.size(), pixels_at + stride * 120);
        QByteArray top_down = bottom_up.left(pixels_at);
        for (int row = 119; row >= 0; --row) {
            top_down += bottom_up.mid(pixels_at + row * stride, stride);
        }
        const std::int32_t negative = -120;
        std::memcpy(top_down.data() + 22, &negative, 4);  // little-endian, as the file
        const cv::Mat expected = gray_as_captured(page);
        for (const QString& path : {dir.filePath(QStringLiteral("w%1.bmp").arg(width)),
                                    write_bytes(QStringLiteral("t%1.bmp").arg(width), top_down)}) {
            SCOPED_TRACE(path.toStdString());
            const cv::Mat by_qt = gray_from_bgrx(frame_of(load_page_image(path)));
            ASSERT_EQ(by_qt.size(), expected.size());
            EXPECT_EQ(cv::countNonZero(by_qt != expected), 0);
            const cv::Mat straight = load_page_gray(path);
            ASSERT_EQ(straight.size(), expected.size());
            EXPECT_EQ(cv::countNonZero(straight != expected), 0);
        }
    }
}

TEST_F(PageImage, ChannelsKeepTheirWeights)
{
    // Red weighs 0.299 and blue 0.114: swapping them would swap these grays.
    struct Case {
        QRgb colour;
        int gray;
    };
    const Case cases[] = {{qRgb(255, 0, 0), 76}, {qRgb(0, 0, 255), 29}, {qRgb(0, 255, 0), 150}};
    for (const Case& c : cases) {
        QImage page(8, 8, QImage::Format_RGB32);
        page.fill(c.colour);
        const QImage loaded = load_page_image(write(page, QString::number(c.colour, 16) + ".png", "png"));
        const cv::Mat gray = gray_from_bgrx(frame_of(loaded));
        EXPECT_EQ(gray.at<std::uint8_t>(3, 3), c.gray) << std::hex << c.colour;
    }
}

TEST_F(PageImage, JpegIsDecodedOnceAndMeasuredLikeAnyPage)
{
    const QString path = write(busy_page(), "page.jpg", "jpeg", 60);
    const QImage loaded = load_page_image(path);
    QImage decoded(path);  // the ordinary route an image viewer takes
    ASSERT_FALSE(decoded.isNull());
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    const cv::Mat gray = gray_from_bgrx(frame_of(loaded));
    EXPECT_EQ(cv::countNonZero(gray != gray_as_captured(decoded)), 0);
    EXPECT_EQ(cv::countNonZero(load_page_gray(path) != gray), 0);
    EXPECT_GT(measure_page_image(loaded, 12).marked, 0);
}

TEST_F(PageImage, TransparencyLiesOverWhitePaper)
{
    QImage page(10, 10, QImage::Format_ARGB32);
    page.fill(qRgba(0, 0, 0, 0));
    page.setPixel(5, 5, qRgba(0, 0, 0, 255));
    const QString path = write(page, "alpha.png", "png");
    const QImage loaded = load_page_image(path);
    EXPECT_EQ(loaded.pixel(0, 0) & 0xffffffu, 0xffffffu);
    EXPECT_EQ(loaded.pixel(5, 5) & 0xffffffu, 0u);
    const cv::Mat gray = load_page_gray(path);
    EXPECT_EQ(gray.at<std::uint8_t>(0, 0), 255);
    EXPECT_EQ(gray.at<std::uint8_t>(5, 5), 0);
}

TEST_F(PageImage, BadFilesAreRefusedWithTheirNameAndCause)
{
    const QByteArray png = bytes_of(write(busy_page(), "whole.png", "png"));
    const QByteArray jpeg = bytes_of(write(busy_page(), "whole.jpg", "jpeg", 80));
    const QByteArray bmp = bytes_of(write(busy_page(), "whole.bmp", "bmp"));
    // A header that claims 2^31 - 1 pixels a side, with no pixels behind it.
    QByteArray huge_bmp = bmp.left(54);
    const std::int32_t most = 0x7fffffff;
    std::memcpy(huge_bmp.data() + 18, &most, 4);
    std::memcpy(huge_bmp.data() + 22, &most, 4);
    // The smallest GIF there is: one transparent pixel.
    const QByteArray gif = QByteArray::fromHex(
        "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    struct Case {
        QString path;
        const char* cause;
    };
    const Case cases[] = {
        {dir.filePath("missing.png"), "找不到文件"},
        {dir.path(), "这是文件夹"},
        {write_bytes("empty.png", {}), "不是 PNG、JPEG 或 BMP 图像"},
        {write_bytes("notes.png", "just some words, not a picture\n"), "不是 PNG、JPEG 或 BMP 图像"},
        {write_bytes("cut.png", png.left(png.size() / 2)), ""},
        {write_bytes("cut.jpg", jpeg.left(jpeg.size() / 2)), ""},
        {write_bytes("cut.bmp", bmp.left(bmp.size() / 2)), "图像数据不完整"},
        {write_bytes("short-by-one.bmp", bmp.left(bmp.size() - 1)), "图像数据不完整"},
        {write_bytes("tiny.gif", gif), "图像格式 gif 不受支持"},
        {write_bytes("huge.bmp", huge_bmp), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::string failure = failure_of(c.path);
        ASSERT_FALSE(failure.empty());
        EXPECT_NE(failure.find(c.path.toStdString()), std::string::npos) << failure;
        EXPECT_NE(failure.find("无法读取"), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    }
}

TEST_F(PageImage, DamagedFilesAreRefusedWhileQtNotesAreKeptFromTheUser)
{
    // The commands drop Qt's warnings; the decoders' warnings must still refuse a damaged page.
    keep_qt_notes_from_users();
    const QByteArray png = bytes_of(write(busy_page(), "whole.png", "png"));
    const QByteArray jpeg = bytes_of(write(busy_page(), "whole.jpg", "jpeg", 80));
    const std::string cut_png = failure_of(write_bytes("cut.png", png.left(png.size() / 2)));
    const std::string cut_jpeg = failure_of(write_bytes("cut.jpg", jpeg.left(jpeg.size() / 2)));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_NE(cut_png.find("无法读取"), std::string::npos) << cut_png;
    EXPECT_NE(cut_jpeg.find("图像数据不完整或已损坏"), std::string::npos) << cut_jpeg;
}

TEST_F(PageImage, PagesReadAtOnceOnManyThreadsKeepTheirOwnWarnings)
{
    // A decoder's warning belongs to the page it was reading: read beside
    // whole pages on other threads, only the damaged ones are refused.
    keep_qt_notes_from_users();
    const QByteArray jpeg = bytes_of(write(busy_page(), "whole.jpg", "jpeg", 80));
    std::vector<QString> paths;
    for (int i = 0; i < 48; ++i) {
        paths.push_back(i % 4 == 3 ? write_bytes(QStringLiteral("cut-%1.jpg").arg(i), jpeg.left(jpeg.size() / 2))
                                   : write_bytes(QStringLiteral("whole-%1.jpg").arg(i), jpeg));
    }
    std::vector<std::string> failures(paths.size());
    while_reading_pages([&] {
        for_each_page(paths.size(), 8, [&](std::size_t i) {
            try {
                load_page_gray(paths[i]);
            } catch (const PageImageError& error) {
                failures[i] = error.what();
            }
        });
    });
    QLoggingCategory::setFilterRules(QString());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        if (i % 4 == 3) {
            EXPECT_NE(failures[i].find("图像数据不完整或已损坏"), std::string::npos) << failures[i];
        } else {
            EXPECT_EQ(failures[i], "");
        }
    }
}

TEST_F(PageImage, UnreadableFileIsRefused)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const QString path = write(busy_page(), "locked.png", "png");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    EXPECT_NE(failure_of(path).find("没有读取权限"), std::string::npos);
}
