#include "calibrate/page_image.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QtGlobal>
#include <opencv2/imgproc.hpp>

#include "decision/gray_image.h"
#include "platform/process.h"

namespace blankwatch {

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "QImage::Format_RGB32 is B,G,R,X in memory only on little-endian machines");

std::string text_of(const QString& text) { return text.toUtf8().toStdString(); }

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw PageImageError(text_of(QStringLiteral("无法读取 %1: %2").arg(path, reason)));
}

// Image decoders report damaged data (a cut-off JPEG, for one) as warnings and
// still hand back a picture; while pages are read such a warning is caught here,
// for the page being read on the thread that reads it, so that a damaged page is
// refused instead of being measured.
class DecoderWarnings {
public:
    DecoderWarnings()
    {
        previous_ = qInstallMessageHandler(&DecoderWarnings::handle);
        // Warnings may be filtered off for the user; the decoders' must still arrive here.
        previous_filter_ = QLoggingCategory::installFilter(&DecoderWarnings::hear_warnings);
        installed_.store(true);
    }
    ~DecoderWarnings()
    {
        installed_.store(false);
        QLoggingCategory::installFilter(previous_filter_);
        qInstallMessageHandler(previous_);
    }
    DecoderWarnings(const DecoderWarnings&) = delete;
    DecoderWarnings& operator=(const DecoderWarnings&) = delete;

    static bool installed() { return installed_.load(); }

    // Runs read with this thread's warnings kept in *first (the first one only).
    template <typename Read>
    static void catch_on_this_thread(QString* first, Read&& read)
    {
        page_warning_ = first;
        struct Reset {
            ~Reset() { page_warning_ = nullptr; }
        } reset;
        read();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (page_warning_ != nullptr && type != QtDebugMsg && type != QtInfoMsg) {
            if (page_warning_->isEmpty()) {
                *page_warning_ = message.trimmed();
            }
            return;
        }
        if (previous_ != nullptr) {
            previous_(type, context, message);
        }
    }

    static void hear_warnings(QLoggingCategory* category)
    {
        if (previous_filter_ != nullptr) {
            previous_filter_(category);
        }
        category->setEnabled(QtWarningMsg, true);
    }

    static inline std::atomic<bool> installed_{false};
    static inline thread_local QString* page_warning_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
    static inline QLoggingCategory::CategoryFilter previous_filter_ = nullptr;
};

QString reason_for(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("找不到文件");
    case QImageReader::DeviceError:
        return QStringLiteral("文件无法打开或读取");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("不是 PNG、JPEG 或 BMP 图像");
    case QImageReader::InvalidDataError:
        return QStringLiteral("图像数据已损坏");
    default:
        return QStringLiteral("图像无法解码");
    }
}

std::uint32_t little_endian(const QByteArray& bytes, int at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

// Qt's BMP reader fills in the rows a cut-off file lacks and reports nothing.
// An uncompressed BMP states where its pixels start and how many bytes they
// take, so a file shorter than that is known to be damaged.
bool bmp_cut_short(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;  // the reader reports it
    }
    const QByteArray header = file.read(34);
    if (header.size() < 26 || !header.startsWith("BM")) {
        return false;
    }
    const std::uint32_t pixels_at = little_endian(header, 10, 4);
    const std::uint32_t info_size = little_endian(header, 14, 4);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (info_size == 12) {  // OS/2 core header, never compressed
        width = little_endian(header, 18, 2);
        height = little_endian(header, 20, 2);
        bits = little_endian(header, 24, 2);
    } else if (info_size >= 40 && header.size() >= 34) {
        width = static_cast<std::int32_t>(little_endian(header, 18, 4));
        height = static_cast<std::int32_t>(little_endian(header, 22, 4));
        bits = little_endian(header, 28, 2);
        compression = little_endian(header, 30, 4);
    } else {
        return false;
    }
    // BI_RGB, BI_BITFIELDS and BI_ALPHABITFIELDS store every row in full.
    if (compression != 0 && compression != 3 && compression != 6) {
        return false;
    }
    const std::int64_t row_bytes = (std::abs(width) * bits + 31) / 32 * 4;
    return file.size() < static_cast<std::int64_t>(pixels_at) + row_bytes * std::abs(height);
}

// The gray image of an uncompressed 24-bit BMP file, converted straight from
// its B,G,R rows with the weights and the rounding of the B,G,R,X route: the
// same gray Qt's reader leads to, without its 32-bit image. Empty for any other
// kind of BMP, for one cut short and for one above Qt's size limit, all of
// which Qt's reader reads or refuses.
cv::Mat plain_bmp_gray(const QByteArray& file, std::int64_t limit_bytes)
{
    if (file.size() < 54 || !file.startsWith("BM")) {
        return {};
    }
    const std::int64_t pixels_at = little_endian(file, 10, 4);
    const std::int64_t info_size = little_endian(file, 14, 4);
    const std::int64_t width = static_cast<std::int32_t>(little_endian(file, 18, 4));
    const std::int64_t height = static_cast<std::int32_t>(little_endian(file, 22, 4));
    const std::uint32_t planes = little_endian(file, 26, 2);
    const std::uint32_t bits = little_endian(file, 28, 2);
    const std::uint32_t compression = little_endian(file, 30, 4);
    if (info_size < 40 || planes != 1 || bits != 24 || compression != 0 || width <= 0 || height == 0) {
        return {};
    }
    const std::int64_t rows = std::abs(height);
    // Both are below 2^31, so their product fits; under the limit, the bytes of the rows fit too.
    if (width * rows > limit_bytes / 4) {
        return {};
    }
    const std::int64_t row_bytes = (width * 3 + 3) / 4 * 4;
    if (pixels_at < 14 + info_size || pixels_at + row_bytes * rows > file.size()) {
        return {};
    }
    const cv::Mat bgr(static_cast<int>(rows), static_cast<int>(width), CV_8UC3,
                      const_cast<char*>(file.constData() + pixels_at), static_cast<std::size_t>(row_bytes));
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    if (height > 0) {
        cv::flip(gray, gray, 0);  // stored bottom row first
    }
    return gray;
}

// The picture as the file holds it, in whatever format the decoder gives,
// after every check that refuses a damaged or foreign file.
QImage decoded_page(const QString& path, cv::Mat* gray = nullptr)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(path, QStringLiteral("找不到文件"));
    }
    if (info.isDir()) {
        fail(path, QStringLiteral("这是文件夹，不是图像文件"));
    }
    if (!info.isReadable()) {
        fail(path, QStringLiteral("没有读取权限"));
    }

    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Show the page upright, as an image viewer would.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty()) {
        fail(path, QStringLiteral("不是 PNG、JPEG 或 BMP 图像"));
    }
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "bmp") {
        fail(path, QStringLiteral("图像格式 %1 不受支持（只支持 PNG、JPEG、BMP）")
                       .arg(QString::fromLatin1(format)));
    }

    if (gray != nullptr && format == "bmp") {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const int limit_mib = QImageReader::allocationLimit();  // 0: none
            *gray = plain_bmp_gray(file.readAll(), limit_mib > 0 ? std::int64_t{limit_mib} << 20
                                                                 : std::numeric_limits<std::int64_t>::max());
            if (!gray->empty()) {
                return {};
            }
        }
    }

    QImage image;
    QString warning;
    const auto read = [&] { DecoderWarnings::catch_on_this_thread(&warning, [&] { image = reader.read(); }); };
    if (DecoderWarnings::installed()) {
        read();
    } else {
        while_reading_pages(read);
    }
    if (image.isNull()) {
        fail(path, reason_for(reader.error()));
    }
    if (!warning.isEmpty()) {
        fail(path, QStringLiteral("图像数据不完整或已损坏（%1）").arg(warning));
    }
    if (format == "bmp" && bmp_cut_short(path)) {
        fail(path, QStringLiteral("图像数据不完整（文件比图像所需的短）"));
    }
    return image;
}

QImage as_bgrx(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QImage page(image.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, image);
    painter.end();
    return page;
}

cv::Mat pixels_of(const QImage& image, int type)
{
    return cv::Mat(image.height(), image.width(), type, const_cast<uchar*>(image.constBits()),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

}  // namespace

void while_reading_pages(const std::function<void()>& work)
{
    // The decoders Qt keeps in plugins (JPEG's) are loaded here, on one thread:
    // Qt on Windows crashes when several threads load them at once.
    QImageReader::supportedImageFormats();
    const DecoderWarnings warnings;
    // libpng writes its own English line ("libpng error: Read Error") for a
    // damaged file, outside Qt's messages; the user gets the reason in Chinese.
    with_error_stream_muted(work);
}

QImage load_page_image(const QString& path) { return as_bgrx(decoded_page(path)); }

cv::Mat load_page_gray(const QString& path)
{
    cv::Mat gray;
    const QImage image = decoded_page(path, &gray);
    if (!gray.empty()) {
        return gray;
    }
    // Gray and plain colour files go to gray at once, with the weights and the
    // rounding the B,G,R,X route uses; the rest takes that route.
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return pixels_of(image, CV_8UC1).clone();
    case QImage::Format_RGB32:
        cv::cvtColor(pixels_of(image, CV_8UC4), gray, cv::COLOR_BGRA2GRAY);
        return gray;
    case QImage::Format_RGB888:
        cv::cvtColor(pixels_of(image, CV_8UC3), gray, cv::COLOR_RGB2GRAY);
        return gray;
    default:
        return gray_from_bgrx(frame_of(as_bgrx(image)));
    }
}

BgrxFrame frame_of(const QImage& bgrx_image)
{
    return BgrxFrame{bgrx_image.width(), bgrx_image.height(),
                     static_cast<std::size_t>(bgrx_image.bytesPerLine()), bgrx_image.constBits()};
}

PageMeasure measure_page_image(const QImage& bgrx_image, int mark_window)
{
    if (bgrx_image.format() != QImage::Format_RGB32) {
        throw std::invalid_argument("measure_page_image needs a QImage::Format_RGB32 image");
    }
    return measure_page(gray_from_bgrx(frame_of(bgrx_image)), mark_window);
}

}  // namespace blankwatch
