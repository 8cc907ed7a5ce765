#include "app/zero_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <opencv2/imgproc.hpp>

namespace blankwatch {

Thumbnail make_thumbnail(const GrayFrame& frame, int long_side)
{
    Thumbnail thumbnail;
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
        return thumbnail;
    }
    const double scale = std::min(1.0, static_cast<double>(long_side) / std::max(frame.width, frame.height));
    thumbnail.width = std::max(1, static_cast<int>(std::lround(frame.width * scale)));
    thumbnail.height = std::max(1, static_cast<int>(std::lround(frame.height * scale)));
    thumbnail.pixels.resize(static_cast<std::size_t>(thumbnail.width) * static_cast<std::size_t>(thumbnail.height));
    const cv::Mat source(frame.height, frame.width, CV_8UC1, const_cast<std::uint8_t*>(frame.pixels.data()));
    cv::Mat target(thumbnail.height, thumbnail.width, CV_8UC1, thumbnail.pixels.data());
    if (scale == 1.0) {
        source.copyTo(target);
    } else {
        cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
    }
    return thumbnail;
}

QImage thumbnail_image(const Thumbnail& thumbnail)
{
    if (thumbnail.width <= 0 || thumbnail.height <= 0) {
        return {};
    }
    // Copied: the image outlives the vector it is read from.
    return QImage(thumbnail.pixels.data(), thumbnail.width, thumbnail.height, thumbnail.width,
                  QImage::Format_Grayscale8)
        .copy();
}

std::size_t entry_overhead()
{
    // The entry, the image's buffer header and the deque's share of a block.
    return sizeof(ZeroEntry) + 64;
}

std::size_t entry_limit(std::size_t budget) { return budget / RECORD_MIN_ENTRIES - entry_overhead(); }

namespace {

QByteArray png_of(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Sixteen gray levels: a scan's noise, already averaged down by the thumbnail,
// then mostly falls on one level and compresses, while strokes and print keep
// their shape.
QImage sixteen_levels(QImage image)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            row[x] = static_cast<std::uint8_t>((row[x] + 8) / 17 * 17);
        }
    }
    return image;
}

}  // namespace

QByteArray encode_thumbnail(const Thumbnail& thumbnail, std::size_t limit)
{
    const QImage full = thumbnail_image(thumbnail);
    if (full.isNull()) {
        return {};
    }
    // The frame as it was, where it fits: a clean page always does.
    QByteArray png = png_of(full);
    if (static_cast<std::size_t>(png.size()) <= limit) {
        return png;
    }
    QImage image = sixteen_levels(full);
    for (;;) {
        png = png_of(image);
        if (static_cast<std::size_t>(png.size()) <= limit || (image.width() <= 1 && image.height() <= 1)) {
            return png;
        }
        // A busy page: smaller, until it fits.
        image = sixteen_levels(image.scaled(std::max(1, image.width() * 3 / 4), std::max(1, image.height() * 3 / 4),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

ZeroRecord::ZeroRecord(std::size_t budget, QObject* parent) : QObject(parent), budget_(budget) {}

void ZeroRecord::add(ZeroEntry entry, const Thumbnail& thumbnail)
{
    entry.png = encode_thumbnail(thumbnail, entry_limit(budget_));
    bytes_ += entry_overhead() + static_cast<std::size_t>(entry.png.size());
    entries_.push_back(std::move(entry));
    bool dropped = false;
    // The oldest images go first; the entries themselves only when no image is left.
    while (bytes_ > budget_ && oldest_with_image_ + 1 < entries_.size()) {
        ZeroEntry& oldest = entries_[oldest_with_image_++];
        bytes_ -= static_cast<std::size_t>(oldest.png.size());
        oldest.png = QByteArray();
        dropped = true;
    }
    while (bytes_ > budget_ && entries_.size() > 1) {
        bytes_ -= entry_overhead() + static_cast<std::size_t>(entries_.front().png.size());
        entries_.pop_front();
        oldest_with_image_ = oldest_with_image_ > 0 ? oldest_with_image_ - 1 : 0;
    }
    emit added();
    if (dropped) {
        emit images_dropped();
    }
}

QString record_time_text(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString record_image_name(const ZeroEntry& entry)
{
    return QStringLiteral("第%1次监控_第%2张.png").arg(entry.run).arg(entry.number, 4, 10, QLatin1Char('0'));
}

QString record_sample_text(const ZeroEntry& entry)
{
    return entry.sample.isEmpty() ? QStringLiteral("无") : entry.sample;
}

namespace {

// A teacher's name for a question may hold a comma or a quote.
QString csv_cell(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QByteArray record_csv(const ZeroRecord& record)
{
    QString text = QStringLiteral("第几次监控,空白卷序号,时间,区域X,区域Y,区域宽,区域高,0分X,0分Y,图像文件,空白样本\r\n");
    for (const ZeroEntry& entry : record.entries()) {
        const QStringList cells = {
            QString::number(entry.run),
            QString::number(entry.number),
            record_time_text(entry.time),
            QString::number(entry.region.x),
            QString::number(entry.region.y),
            QString::number(entry.region.width),
            QString::number(entry.region.height),
            entry.point ? QString::number(entry.point->x) : QString(),
            entry.point ? QString::number(entry.point->y) : QString(),
            entry.png.isEmpty() ? QString() : record_image_name(entry),
            csv_cell(record_sample_text(entry)),
        };
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString save_record(const ZeroRecord& record, const QString& parent, const QDateTime& now)
{
    QDir base(parent);
    if (parent.isEmpty() || !base.exists()) {
        throw std::runtime_error("文件夹 " + parent.toStdString() + " 不存在。");
    }
    const QString stem = QStringLiteral("空白卷记录_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString name = stem;
    for (int n = 2; base.exists(name); ++n) {
        name = stem + QStringLiteral("_%1").arg(n);
    }
    if (!base.mkdir(name)) {
        throw std::runtime_error("无法在 " + QDir::toNativeSeparators(parent).toStdString() +
                                 " 中新建文件夹：没有写入权限，或磁盘已满。");
    }
    const QString folder = base.filePath(name);
    const auto write = [&folder](const QString& file_name, const QByteArray& bytes) {
        QSaveFile file(QDir(folder).filePath(file_name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw std::runtime_error("无法写入 " + QDir::toNativeSeparators(file.fileName()).toStdString() + "：" +
                                     file.errorString().toStdString());
        }
    };
    for (const ZeroEntry& entry : record.entries()) {
        if (!entry.png.isEmpty()) {
            write(record_image_name(entry), entry.png);
        }
    }
    write(QString::fromUtf8(RECORD_CSV_NAME), record_csv(record));
    return folder;
}

}  // namespace blankwatch
