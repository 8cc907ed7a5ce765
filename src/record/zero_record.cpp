#include "record/zero_record.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <opencv2/imgproc.hpp>

#include "platform/process.h"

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
    // Empty when it fails: the entry then counts as one without an image.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    buffer.close();
    // The buffer grew in steps as it was written: kept whole, up to twice the bytes.
    png.squeeze();
    return png;
}

// The paper made flat: a pixel within a few noise widths of its neighbourhood's
// paper takes the paper's value. A scan's noise, the bulk of a PNG's bytes, goes,
// while print, strokes and the paper's shading keep every gray level (cutting
// the levels instead shows bands and speckle).
cv::Mat flatten_paper(const cv::Mat& gray)
{
    cv::Mat paper;
    cv::medianBlur(gray, paper, 9);
    cv::GaussianBlur(paper, paper, cv::Size(0, 0), 4.0);
    cv::Mat deviation;
    cv::absdiff(gray, paper, deviation);
    // The noise's width from the median deviation, which print barely moves.
    std::vector<std::uint8_t> sorted(deviation.begin<std::uint8_t>(), deviation.end<std::uint8_t>());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double sigma = 1.4826 * sorted[sorted.size() / 2];
    const int within = std::clamp(static_cast<int>(std::lround(3.0 * sigma)), 2, 12);
    cv::Mat flat = gray.clone();
    paper.copyTo(flat, deviation <= within);
    return flat;
}

QImage image_of(const cv::Mat& gray)
{
    return QImage(gray.data, gray.cols, gray.rows, static_cast<qsizetype>(gray.step), QImage::Format_Grayscale8)
        .copy();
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
    cv::Mat gray(thumbnail.height, thumbnail.width, CV_8UC1, const_cast<std::uint8_t*>(thumbnail.pixels.data()));
    for (;;) {
        png = png_of(image_of(flatten_paper(gray)));
        if (static_cast<std::size_t>(png.size()) <= limit || (gray.cols <= 1 && gray.rows <= 1)) {
            return png;
        }
        // A busy page: smaller, until it fits.
        cv::Mat smaller;
        cv::resize(gray, smaller, cv::Size(std::max(1, gray.cols * 3 / 4), std::max(1, gray.rows * 3 / 4)), 0, 0,
                   cv::INTER_AREA);
        gray = smaller;
    }
}

ZeroRecord::ZeroRecord(std::size_t budget, QObject* parent) : QObject(parent), budget_(budget) {}

void ZeroRecord::add(ZeroEntry entry, const Thumbnail& thumbnail)
{
    entry.png = encode_thumbnail(thumbnail, entry_limit(budget_));
    ++added_;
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

namespace {

// Why the system refused, as the teacher can act on it.
QString errno_text(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString file_error_text(const QFileDevice& file)
{
    // Qt reports a full disk as a resource error, in English whatever the language.
    if (file.error() == QFileDevice::ResourceError) {
        return QStringLiteral("磁盘已满");
    }
    return file.errorString();
}

// The file whole on the disk, or why not.
std::optional<QString> write_whole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file_error_text(file);
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file_error_text(file);
        file.cancelWriting();
        return reason;
    }
    // The commit flushes too, but takes no notice of what that finds.
    if (const int error = flush_file_to_disk(file.handle()); error != 0) {
        file.cancelWriting();
        return errno_text(error);
    }
    if (!file.commit()) {
        return file_error_text(file);
    }
    return std::nullopt;
}

std::optional<QString> flush_folder(const QString& path)
{
    if (const int error = flush_folder_to_disk(QFile::encodeName(path).constData()); error != 0) {
        return errno_text(error);
    }
    return std::nullopt;
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

RecordSave save_record(const ZeroRecord& record, const QString& parent, const QDateTime& now)
{
    RecordSave save;
    // In the order they are written: the images, then the table.
    for (const ZeroEntry& entry : record.entries()) {
        if (!entry.png.isEmpty()) {
            save.not_written << record_image_name(entry);
        }
    }
    save.not_written << QString::fromUtf8(RECORD_CSV_NAME);

    QDir base(parent);
    if (parent.isEmpty() || !base.exists()) {
        save.failure = QStringLiteral("文件夹 %1 不存在").arg(native(parent));
        return save;
    }
    const QString unfinished = QString::fromUtf8(UNFINISHED_SUFFIX);
    const QString stem = QStringLiteral("空白卷记录_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString name = stem;
    for (int n = 2; base.exists(name) || base.exists(name + unfinished); ++n) {
        name = stem + QStringLiteral("_%1").arg(n);
    }
    // Named unfinished until the last file is in, so that a folder cut short by a
    // full disk, or by a crash, never looks like a whole record.
    if (!base.mkdir(name + unfinished)) {
        save.failure = QStringLiteral("无法在 %1 中新建文件夹：没有写入权限，或磁盘已满").arg(native(parent));
        return save;
    }
    save.folder = base.filePath(name + unfinished);
    const QDir folder(save.folder);

    const auto write = [&](const QString& file_name, const QByteArray& bytes) {
        if (const std::optional<QString> reason = write_whole(folder.filePath(file_name), bytes)) {
            save.failure = QStringLiteral("写入 %1 时出错：%2").arg(file_name, *reason);
            // An empty folder would only be in the way.
            if (save.written == 0 && base.rmdir(name + unfinished)) {
                save.folder.clear();
            }
            return false;
        }
        ++save.written;
        save.not_written.removeFirst();
        return true;
    };
    for (const ZeroEntry& entry : record.entries()) {
        if (!entry.png.isEmpty() && !write(record_image_name(entry), entry.png)) {
            return save;
        }
    }
    if (!write(QString::fromUtf8(RECORD_CSV_NAME), record_csv(record))) {
        return save;
    }
    if (const std::optional<QString> reason = flush_folder(save.folder)) {
        save.failure = QStringLiteral("文件已写入，但文件夹没有写入磁盘：%1").arg(*reason);
        return save;
    }
    // Never over a folder that appeared meanwhile: the rename then fails.
    if (!base.rename(name + unfinished, name)) {
        save.failure = QStringLiteral("文件已写入，但文件夹无法改名为 %1").arg(name);
        return save;
    }
    save.folder = base.filePath(name);
    if (const std::optional<QString> reason = flush_folder(parent)) {
        // Its new name may not last: it goes back to the name that says so.
        if (base.rename(name, name + unfinished)) {
            save.folder = base.filePath(name + unfinished);
        }
        save.failure = QStringLiteral("文件已写入，但文件夹的名字没有写入磁盘：%1").arg(*reason);
        return save;
    }
    save.complete = true;
    return save;
}

QString save_failure_text(const RecordSave& save)
{
    QString text = save.failure + QStringLiteral("。");
    const QStringList& missing = save.not_written;
    if (!missing.isEmpty()) {
        const bool table = missing.last() == QString::fromUtf8(RECORD_CSV_NAME);
        const qsizetype images = missing.size() - (table ? 1 : 0);
        QStringList parts;
        if (images == 1) {
            parts << QStringLiteral("图像 %1").arg(missing.first());
        } else if (images > 1) {
            parts << QStringLiteral("图像 %1 张（%2 至 %3）")
                         .arg(images)
                         .arg(missing.first(), missing.at(images - 1));
        }
        if (table) {
            parts << QStringLiteral("记录表 %1").arg(missing.last());
        }
        text += QStringLiteral("没有写入%1。").arg(parts.join(QStringLiteral("和")));
    }
    if (save.folder.isEmpty()) {
        text += QStringLiteral("已写入 0 个文件。");
    } else {
        text += QStringLiteral("已写入 %1 个文件，在不完整的文件夹 %2 中。").arg(save.written).arg(native(save.folder));
    }
    return text;
}

}  // namespace blankwatch
