#include "samples/sample_library.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

namespace blankwatch {

namespace {

const char* const KIND = "blankwatch-blank-samples";
constexpr int VERSION = 1;
const char* const SUFFIX = ".json";
// Five 4K gray pages in base64 stay well below this; a larger file is not ours.
constexpr qint64 MOST_FILE_BYTES = 256LL * 1024 * 1024;
// Longest region side the program frames: a larger one in a file is not ours.
constexpr int MOST_SIDE = 32768;

[[noreturn]] void damaged(const QString& why)
{
    throw SampleLibraryError(why.toStdString());
}

QByteArray png_of(const cv::Mat& gray)
{
    const QImage image(gray.data, gray.cols, gray.rows, static_cast<qsizetype>(gray.step), QImage::Format_Grayscale8);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw SampleLibraryError("无法把空白样本编码为 PNG 图像。");
    }
    return png;
}

cv::Mat gray_of(const QByteArray& png)
{
    QImage image;
    if (!image.loadFromData(png, "PNG")) {
        damaged(QStringLiteral("其中的样本不是 PNG 图像"));
    }
    // Written as gray: any other format was not written by this program.
    if (image.format() != QImage::Format_Grayscale8) {
        damaged(QStringLiteral("其中的样本不是灰度图像"));
    }
    cv::Mat gray(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y) {
        std::copy_n(image.constScanLine(y), image.width(), gray.ptr<uchar>(y));
    }
    return gray;
}

int side(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    const double number = value.toDouble(-1.0);
    if (!value.isDouble() || number != std::floor(number) || number < 1 || number > MOST_SIDE) {
        damaged(QStringLiteral("区域的大小不对"));
    }
    return static_cast<int>(number);
}

// Letters a file name may not hold on Windows or Linux become "_".
QString file_stem(const QString& name)
{
    QString stem;
    for (const QChar c : name) {
        stem += c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c) ? QChar(u'_') : c;
    }
    // Windows drops trailing dots and spaces, and a leading dot hides the file.
    while (stem.endsWith(u'.') || stem.endsWith(u' ')) {
        stem.chop(1);
    }
    if (stem.startsWith(u'.')) {
        stem[0] = u'_';
    }
    return stem.isEmpty() ? QStringLiteral("题目") : stem;
}

}  // namespace

QByteArray encode_question(const SavedQuestion& question)
{
    QJsonArray images;
    for (const SampleImage& image : question.images) {
        QJsonObject entry;
        entry.insert(QStringLiteral("added"), image.added.toOffsetFromUtc(image.added.offsetFromUtc()).toString(Qt::ISODate));
        entry.insert(QStringLiteral("png"), QString::fromLatin1(png_of(image.gray).toBase64()));
        images.append(entry);
    }
    QJsonObject root;
    root.insert(QStringLiteral("kind"), QString::fromLatin1(KIND));
    root.insert(QStringLiteral("version"), VERSION);
    root.insert(QStringLiteral("name"), question.name);
    root.insert(QStringLiteral("width"), question.frame.size.width());
    root.insert(QStringLiteral("height"), question.frame.size.height());
    root.insert(QStringLiteral("scale"), question.frame.scale);
    root.insert(QStringLiteral("images"), images);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SavedQuestion decode_question(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        damaged(QStringLiteral("不是完整的样本文件（可能已损坏）"));
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("kind")).toString() != QLatin1String(KIND)) {
        damaged(QStringLiteral("不是本程序的样本文件"));
    }
    if (root.value(QStringLiteral("version")).toInt(-1) != VERSION) {
        damaged(QStringLiteral("是另一版本的样本文件"));
    }
    SavedQuestion question;
    question.name = root.value(QStringLiteral("name")).toString();
    if (question_name_refusal(question.name)) {
        damaged(QStringLiteral("题目名称无效"));
    }
    question.frame.size = QSize(side(root, "width"), side(root, "height"));
    const QJsonValue scale = root.value(QStringLiteral("scale"));
    question.frame.scale = scale.toDouble(0.0);
    if (!scale.isDouble() || !std::isfinite(question.frame.scale) || question.frame.scale <= 0.0 ||
        question.frame.scale > 16.0) {
        damaged(QStringLiteral("显示缩放比例无效"));
    }
    const QJsonArray images = root.value(QStringLiteral("images")).toArray();
    if (images.isEmpty() || images.size() > MOST_SAMPLE_IMAGES) {
        damaged(QStringLiteral("样本的张数不对"));
    }
    for (const QJsonValue& value : images) {
        const QJsonObject entry = value.toObject();
        SampleImage image;
        image.added = QDateTime::fromString(entry.value(QStringLiteral("added")).toString(), Qt::ISODate);
        if (!image.added.isValid()) {
            damaged(QStringLiteral("样本的添加时间无效"));
        }
        const QByteArray::FromBase64Result png =
            QByteArray::fromBase64Encoding(entry.value(QStringLiteral("png")).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!png || png.decoded.isEmpty()) {
            damaged(QStringLiteral("其中的样本图像已损坏"));
        }
        image.gray = gray_of(png.decoded);
        if (image.gray.cols != question.frame.size.width() || image.gray.rows != question.frame.size.height()) {
            damaged(QStringLiteral("样本图像的大小与记下的区域不同"));
        }
        question.images.push_back(std::move(image));
    }
    return question;
}

std::optional<QString> question_name_refusal(const QString& name)
{
    if (name.trimmed().isEmpty()) {
        return QStringLiteral("题目名称不能为空。");
    }
    if (name != name.trimmed()) {
        return QStringLiteral("题目名称的开头和结尾不能有空格。");
    }
    if (name.size() > MOST_QUESTION_NAME) {
        return QStringLiteral("题目名称最多 %1 个字。").arg(MOST_QUESTION_NAME);
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == u'\u2028' || c == u'\u2029') {
            return QStringLiteral("题目名称不能含有换行等控制字符。");
        }
    }
    return std::nullopt;
}

std::optional<QString> frame_refusal(const SampleFrame& saved, const SampleFrame& current)
{
    if (saved.size != current.size) {
        return QStringLiteral("它是在 %1×%2 的区域上设置的，当前区域是 %3×%4")
            .arg(saved.size.width())
            .arg(saved.size.height())
            .arg(current.size.width())
            .arg(current.size.height());
    }
    if (std::abs(saved.scale - current.scale) > SAMPLE_SCALE_TOLERANCE) {
        return QStringLiteral("它是在显示缩放 %1% 时设置的，当前是 %2%")
            .arg(std::lround(saved.scale * 100))
            .arg(std::lround(current.scale * 100));
    }
    return std::nullopt;
}

SampleLibrary::SampleLibrary(QString folder) : folder_(std::move(folder)) {}

LibraryContents SampleLibrary::load() const
{
    LibraryContents contents;
    const QDir dir(folder_);
    if (!dir.exists()) {
        return contents;
    }
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : files) {
        const QString file = info.fileName();
        if (!file.endsWith(QLatin1String(SUFFIX), Qt::CaseInsensitive)) {
            contents.skipped.push_back({file, QStringLiteral("不是样本文件")});
            continue;
        }
        if (info.size() > MOST_FILE_BYTES) {
            contents.skipped.push_back({file, QStringLiteral("太大，不是本程序的样本文件")});
            continue;
        }
        QFile in(info.filePath());
        if (!in.open(QIODevice::ReadOnly)) {
            contents.skipped.push_back({file, QStringLiteral("无法读取：") + in.errorString()});
            continue;
        }
        try {
            SavedQuestion question = decode_question(in.readAll());
            question.file = file;
            const bool twice = std::any_of(contents.questions.begin(), contents.questions.end(),
                                           [&](const SavedQuestion& q) { return q.name == question.name; });
            if (twice) {
                contents.skipped.push_back({file, QStringLiteral("与另一个文件的题目同名")});
                continue;
            }
            contents.questions.push_back(std::move(question));
        } catch (const SampleLibraryError& error) {
            contents.skipped.push_back({file, QString::fromUtf8(error.what())});
        }
    }
    std::sort(contents.questions.begin(), contents.questions.end(),
              [](const SavedQuestion& a, const SavedQuestion& b) { return a.name.localeAwareCompare(b.name) < 0; });
    return contents;
}

QString SampleLibrary::file_for(const QString& name) const
{
    for (const SavedQuestion& question : load().questions) {
        if (question.name == name) {
            return question.file;
        }
    }
    const QDir dir(folder_);
    const QString stem = file_stem(name);
    for (int n = 1;; ++n) {
        const QString file = n == 1 ? stem + QLatin1String(SUFFIX) : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(QLatin1String(SUFFIX));
        // Also taken by a damaged file, which stays for the teacher to look at.
        if (!QFileInfo::exists(dir.filePath(file))) {
            return file;
        }
    }
}

void SampleLibrary::save(const SavedQuestion& question) const
{
    if (const std::optional<QString> refusal = question_name_refusal(question.name)) {
        throw SampleLibraryError(refusal->toStdString());
    }
    if (question.images.empty() || question.images.size() > static_cast<std::size_t>(MOST_SAMPLE_IMAGES)) {
        throw SampleLibraryError("一个题目要有 1 到 5 张空白样本。");
    }
    const QString where = QDir::toNativeSeparators(folder_);
    if (!QDir().mkpath(folder_) || !QFileInfo(folder_).isDir()) {
        throw SampleLibraryError(QStringLiteral("无法建立样本文件夹 %1。").arg(where).toStdString());
    }
    const QByteArray bytes = encode_question(question);
    const QString path = QDir(folder_).filePath(file_for(question.name));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw SampleLibraryError(QStringLiteral("无法写入样本文件 %1：%2")
                                     .arg(QDir::toNativeSeparators(path), out.errorString())
                                     .toStdString());
    }
}

void SampleLibrary::remove(const QString& name) const
{
    for (const SavedQuestion& question : load().questions) {
        if (question.name != name) {
            continue;
        }
        QFile file(QDir(folder_).filePath(question.file));
        if (!file.remove()) {
            throw SampleLibraryError(QStringLiteral("无法删除样本文件 %1：%2")
                                         .arg(QDir::toNativeSeparators(file.fileName()), file.errorString())
                                         .toStdString());
        }
        return;
    }
    throw SampleLibraryError(QStringLiteral("样本库里已经没有题目“%1”。").arg(name).toStdString());
}

QString unused_question_name(const std::vector<SavedQuestion>& questions)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("题目 %1").arg(n);
        if (std::none_of(questions.begin(), questions.end(), [&](const SavedQuestion& q) { return q.name == name; })) {
            return name;
        }
    }
}

QString skipped_text(const std::vector<SkippedFile>& skipped)
{
    if (skipped.empty()) {
        return {};
    }
    QStringList parts;
    for (const SkippedFile& file : skipped) {
        parts << QStringLiteral("%1（%2）").arg(file.file, file.reason);
    }
    return QStringLiteral("样本文件夹里有 %1 个文件没有读取，已跳过：").arg(skipped.size()) + parts.join(QStringLiteral("；"));
}

}  // namespace blankwatch
