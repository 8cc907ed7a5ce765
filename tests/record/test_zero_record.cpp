// The record of zeros: its pictures, its bound and its files.
#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "noise_frame.h"
#include "record/zero_record.h"

using namespace blankwatch;

namespace {

TEST(ZeroRecord, ThumbnailKeepsTheShapeAndAveragesTheArea)
{
    GrayFrame frame{1000, 1400, std::vector<std::uint8_t>(1000 * 1400, 200)};
    // The left half black: the thumbnail's left half black, its right half as it was.
    for (int y = 0; y < 1400; ++y) {
        std::fill_n(frame.pixels.begin() + y * 1000, 500, 0);
    }
    const Thumbnail thumbnail = make_thumbnail(frame);
    EXPECT_EQ(thumbnail.height, THUMBNAIL_LONG_SIDE);
    EXPECT_EQ(thumbnail.width, 343);
    EXPECT_EQ(thumbnail.pixels[10], 0);
    EXPECT_EQ(thumbnail.pixels[static_cast<std::size_t>(thumbnail.width) - 10], 200);
    // A frame within the bound stays as it is.
    const GrayFrame small = noise_frame(300, 200, 1);
    const Thumbnail same = make_thumbnail(small);
    EXPECT_EQ(same.width, 300);
    EXPECT_EQ(same.pixels, small.pixels);
    EXPECT_EQ(make_thumbnail(GrayFrame{}).width, 0);
}

TEST(ZeroRecord, ImagesStayLosslessWhereTheyFitAndWithinTheLimitWhereTheyDoNot)
{
    // A clean page fits as it is: its PNG gives back the thumbnail byte for byte.
    GrayFrame clean{480, 340, std::vector<std::uint8_t>(480 * 340, 232)};
    std::fill_n(clean.pixels.begin() + 480 * 100, 480 * 3, 20);  // a printed line
    const Thumbnail thumbnail = make_thumbnail(clean);
    const QByteArray png = encode_thumbnail(thumbnail, entry_limit());
    // The record keeps a thousand of these: no spare room behind the bytes it counts.
    EXPECT_EQ(png.capacity(), png.size());
    const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(back.width(), 480);
    ASSERT_EQ(back.height(), 340);
    bool equal = true;
    for (int y = 0; y < back.height(); ++y) {
        equal = equal && std::equal(back.constScanLine(y), back.constScanLine(y) + back.width(),
                                    thumbnail.pixels.begin() + y * back.width());
    }
    EXPECT_TRUE(equal);
    // Pure noise, the worst a page can be: still within the limit, and still a picture.
    const QByteArray noisy = encode_thumbnail(make_thumbnail(noise_frame(480, 340, 2, 128, 60.0)), entry_limit());
    EXPECT_LE(static_cast<std::size_t>(noisy.size()), entry_limit());
    EXPECT_EQ(noisy.capacity(), noisy.size());
    EXPECT_GT(QImage::fromData(noisy, "PNG").width(), 16);
}

TEST(ZeroRecord, ABusyScanKeepsItsShadingPrintAndFaintMarksWithinTheLimit)
{
    // A scan too noisy to fit as it is: paper shaded from 226 to 250 across, print,
    // and one faint pencil stroke, which the teacher checking the record must see.
    for (const double sigma : {1.5, 2.5, 4.0}) {
        constexpr int width = 480;
        constexpr int height = 340;
        std::mt19937 random(static_cast<unsigned>(sigma * 10));
        std::normal_distribution<double> noise(0.0, sigma);
        GrayFrame frame{width, height, std::vector<std::uint8_t>(width * height)};
        const auto paper = [](int x) { return 226.0 + 24.0 * x / (width - 1); };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                double v = paper(x) + noise(random);
                if (y % 40 == 20) {
                    v = 40;  // a printed line
                } else if (x >= 300 && x < 302 && y >= 60 && y < 300) {
                    v = paper(x) - 25;  // the pencil stroke
                }
                frame.pixels[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        }
        const Thumbnail thumbnail = make_thumbnail(frame);
        const QImage full = thumbnail_image(thumbnail);
        QByteArray raw;
        {
            QBuffer buffer(&raw);
            buffer.open(QIODevice::WriteOnly);
            full.save(&buffer, "PNG");
        }
        ASSERT_GT(static_cast<std::size_t>(raw.size()), entry_limit()) << "sigma " << sigma << ": it must not fit as it is";

        const QByteArray png = encode_thumbnail(thumbnail, entry_limit());
        EXPECT_LE(static_cast<std::size_t>(png.size()), entry_limit());
        const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_Grayscale8);
        ASSERT_GE(back.width(), width / 2) << "sigma " << sigma << ": still large enough to recognise the page";
        const double scale = static_cast<double>(back.width()) / width;
        // The shading is kept as a ramp: cut to a few levels, it would step by 17.
        std::vector<double> column(static_cast<std::size_t>(back.width()), 0.0);
        const int top = static_cast<int>(std::lround(25 * scale));
        const int bottom = static_cast<int>(std::lround(55 * scale));
        for (int x = 0; x < back.width(); ++x) {
            for (int y = top; y < bottom; ++y) {
                column[static_cast<std::size_t>(x)] += back.constScanLine(y)[x];
            }
            column[static_cast<std::size_t>(x)] /= bottom - top;
        }
        double steepest = 0;
        for (std::size_t x = 1; x < column.size(); ++x) {
            steepest = std::max(steepest, std::abs(column[x] - column[x - 1]));
        }
        EXPECT_LT(steepest, 4.0) << "sigma " << sigma << ": the shading shows steps";
        EXPECT_NEAR(column.front(), paper(0), 3.0) << "sigma " << sigma;
        EXPECT_NEAR(column.back(), paper(width - 1), 3.0) << "sigma " << sigma;
        // Print stays dark, the pencil stroke stays visible beside its paper.
        int darkest = 255;
        for (int y = static_cast<int>(18 * scale); y <= static_cast<int>(std::ceil(22 * scale)); ++y) {
            darkest = std::min<int>(darkest, back.constScanLine(y)[back.width() / 2]);
        }
        EXPECT_LT(darkest, 120) << "sigma " << sigma << ": the printed line";
        const int mid = static_cast<int>(std::lround(170 * scale));
        const int stroke = static_cast<int>(std::lround(301 * scale));
        const int beside = static_cast<int>(std::lround(320 * scale));
        EXPECT_LT(back.constScanLine(mid)[stroke] + 8, back.constScanLine(mid)[beside])
            << "sigma " << sigma << ": the pencil stroke";
    }
}

TEST(ZeroRecord, TheBoundHoldsTheMinimumWholeAndLetsTheOldestImagesGoPastIt)
{
    // A small budget with the same rule: 2,000 entries of at most entry_limit() each.
    const std::size_t budget = RECORD_MIN_ENTRIES * (entry_overhead() + 1500);
    ASSERT_EQ(entry_limit(budget), 1500u);
    ZeroRecord record(budget);
    std::vector<Thumbnail> pages;
    for (unsigned i = 0; i < 8; ++i) {
        pages.push_back(make_thumbnail(noise_frame(40, 56, i, 200, 30.0)));
    }
    for (int i = 1; i <= static_cast<int>(RECORD_MIN_ENTRIES); ++i) {
        record.add(ZeroEntry{1, i, QDateTime::currentDateTime(), {1, 2, 40, 56}, std::nullopt, {}, {}},
                   pages[static_cast<std::size_t>(i) % pages.size()]);
        ASSERT_LE(record.bytes(), budget);
    }
    EXPECT_EQ(record.entries().size(), RECORD_MIN_ENTRIES);
    EXPECT_TRUE(std::none_of(record.entries().begin(), record.entries().end(),
                             [](const ZeroEntry& e) { return e.png.isEmpty(); }));
    // Past it, entries stay and the oldest images go, no more of them than the bound needs.
    std::size_t largest = 0;
    for (const ZeroEntry& entry : record.entries()) {
        largest = std::max(largest, static_cast<std::size_t>(entry.png.size()));
    }
    int extra = 0;
    for (int after_first_drop = 0; after_first_drop < 500 && extra < 100000; ++extra) {
        record.add(ZeroEntry{2, extra + 1, QDateTime::currentDateTime(), {1, 2, 40, 56}, std::nullopt, {}, {}},
                   pages[static_cast<std::size_t>(extra) % pages.size()]);
        ASSERT_LE(record.bytes(), budget);
        after_first_drop += record.entries().front().png.isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(record.entries().size(), RECORD_MIN_ENTRIES + static_cast<std::size_t>(extra));
    EXPECT_TRUE(record.entries().front().png.isEmpty());
    EXPECT_FALSE(record.entries().back().png.isEmpty());
    const auto with_images = std::count_if(record.entries().begin(), record.entries().end(),
                                           [](const ZeroEntry& e) { return !e.png.isEmpty(); });
    // An image goes only while the record is over its bound, so what is left is
    // within one image of it.
    const std::size_t overheads = record.entries().size() * entry_overhead();
    ASSERT_GT(budget, overheads + largest);
    EXPECT_GE(static_cast<std::size_t>(with_images), (budget - largest - overheads) / largest);
}

TEST(ZeroRecord, SavedIntoANewFolderEachTimeWithOnePngPerZeroAndTheCsv)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    ZeroRecord record;
    const QDateTime when(QDate(2026, 12, 25), QTime(13, 4, 11));
    GrayFrame page{60, 80, std::vector<std::uint8_t>(60 * 80, 240)};
    // A question's name may hold a comma or a quote; a page judged without a sample says so.
    record.add(ZeroEntry{1, 1, when, {10, 20, 60, 80}, ScreenPoint{700, 600}, {}, QStringLiteral("第17,18题\"乙\"")},
               make_thumbnail(page));
    page.pixels.assign(page.pixels.size(), 230);
    record.add(ZeroEntry{1, 2, when.addSecs(5), {10, 20, 60, 80}, std::nullopt, {}, {}}, make_thumbnail(page));

    EXPECT_EQ(record.unsaved(), 2u);
    const RecordSave first = save_record(record, parent.path(), when);
    const RecordSave second = save_record(record, parent.path(), when);
    ASSERT_TRUE(first.complete) << first.failure.toStdString();
    ASSERT_TRUE(second.complete) << second.failure.toStdString();
    EXPECT_NE(first.folder, second.folder);
    EXPECT_EQ(first.written, 3);
    EXPECT_TRUE(first.not_written.isEmpty());
    EXPECT_EQ(record.unsaved(), 2u) << "only the window knows which save went through";
    // The unfinished names are gone once each save is whole.
    EXPECT_EQ(QDir(parent.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("空白卷记录_2026-12-25_13-04-11"),
                           QStringLiteral("空白卷记录_2026-12-25_13-04-11_2")}));
    for (const QString& folder : {first.folder, second.folder}) {
        QDir dir(folder);
        EXPECT_EQ(dir.entryList({QStringLiteral("*.png")}, QDir::Files).size(), 2) << folder.toStdString();
        EXPECT_TRUE(dir.entryList({QStringLiteral("*.png.*"), QStringLiteral("*.csv.*")}, QDir::Files).isEmpty())
            << "no file left half written";
        QFile csv(dir.filePath(QString::fromUtf8(RECORD_CSV_NAME)));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1],
                  QStringLiteral("1,1,2026-12-25 13:04:11,10,20,60,80,700,600,第1次监控_第0001张.png,\"第17,18题\"\"乙\"\"\""));
        // No point: no click, and empty cells rather than a made-up one.
        EXPECT_EQ(lines[2], QStringLiteral("1,2,2026-12-25 13:04:16,10,20,60,80,,,第1次监控_第0002张.png,无"));
        const QImage image(dir.filePath(QStringLiteral("第1次监控_第0002张.png")));
        EXPECT_EQ(image.size(), QSize(60, 80));
        EXPECT_EQ(qGray(image.pixel(30, 40)), 230);
    }

    // Nowhere to go: nothing written, and the account says so file by file.
    const RecordSave nowhere = save_record(record, parent.filePath(QStringLiteral("missing")), when);
    EXPECT_FALSE(nowhere.complete);
    EXPECT_TRUE(nowhere.folder.isEmpty());
    EXPECT_EQ(nowhere.written, 0);
    EXPECT_EQ(nowhere.not_written, QStringList({QStringLiteral("第1次监控_第0001张.png"),
                                                QStringLiteral("第1次监控_第0002张.png"),
                                                QString::fromUtf8(RECORD_CSV_NAME)}));
    const QString text = save_failure_text(nowhere);
    for (const QString& part : {QStringLiteral("不存在"), QStringLiteral("图像 2 张"),
                                QStringLiteral("第1次监控_第0001张.png 至 第1次监控_第0002张.png"),
                                QStringLiteral("记录表 空白卷记录.csv"), QStringLiteral("已写入 0 个文件")}) {
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << " lacks " << part.toStdString();
    }
}

TEST(ZeroRecord, UnsavedCountsTheZerosNoWholeSaveHolds)
{
    ZeroRecord record(64 * 1024);
    const GrayFrame page{8, 8, std::vector<std::uint8_t>(64, 240)};
    const auto add = [&record, &page](int number) {
        record.add(ZeroEntry{1, number, QDateTime::currentDateTime(), {0, 0, 8, 8}, std::nullopt, {}, {}},
                   make_thumbnail(page));
    };
    EXPECT_EQ(record.unsaved(), 0u);
    add(1);
    add(2);
    const std::uint64_t held = record.total_added();
    add(3);  // arrives while the save is written
    record.mark_saved(held);
    EXPECT_EQ(record.unsaved(), 1u);
    record.mark_saved(1);  // an older save that finished later changes nothing
    EXPECT_EQ(record.unsaved(), 1u);
    // Past the bound the oldest entries go, but their zeros still count.
    for (int i = 4; i < 4000; ++i) {
        add(i);
    }
    EXPECT_LT(record.entries().size(), 3999u);
    EXPECT_EQ(record.unsaved(), 3997u);
    record.mark_saved(record.total_added());
    EXPECT_EQ(record.unsaved(), 0u);
}

}  // namespace
