// Writes the seeded page set (see page_set.h) for measuring BLANK_THRESHOLD and
// MARK_WINDOW_LIMIT: blank pages in OUT/blank, written ones in OUT/marked.
//
//   make_page_set OUT [--seed N] [--count N] [--size WxH]
//
// --count pages of each kind (20 unless told), 640 x 400 pixels unless told.
#include <cstdint>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "page_set.h"

namespace {

// Qt's notes (such as "XDG_RUNTIME_DIR not set") are not the tool's output.
void drop_notes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

int usage()
{
    std::fprintf(stderr, "用法: make_page_set 输出文件夹 [--seed N] [--count N] [--size 宽x高]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(drop_notes);
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    QString out;
    blankwatch::page_set::Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--seed" && i + 1 < arguments.size()) {
            options.seed = arguments[++i].toUInt();
        } else if (arguments[i] == "--count" && i + 1 < arguments.size()) {
            options.count = arguments[++i].toInt();
        } else if (arguments[i] == "--size" && i + 1 < arguments.size()) {
            const QStringList size = arguments[++i].split('x');
            if (size.size() != 2) {
                return usage();
            }
            options.width = size[0].toInt();
            options.height = size[1].toInt();
        } else if (out.isEmpty() && !arguments[i].startsWith("--")) {
            out = arguments[i];
        } else {
            return usage();
        }
    }
    // The answers are placed at least 80 pixels from the page's edges.
    if (out.isEmpty() || options.count <= 0 || options.width < 320 || options.height < 200) {
        return usage();
    }
    if (!blankwatch::page_set::has_handwriting_font()) {
        std::fprintf(stderr, "找不到字体 %s（Debian 软件包 fonts-dkg-handwriting）\n",
                     blankwatch::page_set::HANDWRITING_FAMILY);
        return 1;
    }

    const QDir root(out);
    for (const char* folder : {"blank", "marked"}) {
        QDir(root.filePath(folder)).removeRecursively();
        if (!root.mkpath(folder)) {
            std::fprintf(stderr, "无法创建文件夹 %s\n", qPrintable(root.filePath(folder)));
            return 1;
        }
    }
    const bool written = blankwatch::page_set::generate(options, [&](const blankwatch::page_set::Page& page) {
        const QString path = root.filePath(page.folder + "/" + page.name);
        QString error;
        const QByteArray bytes = blankwatch::page_set::encoded(page, &error);
        QFile file(path);
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.flush()) {
            std::fprintf(stderr, "无法写入 %s: %s\n", qPrintable(path),
                         qPrintable(bytes.isEmpty() ? error : file.errorString()));
            return false;
        }
        return true;
    });
    return written ? 0 : 1;
}
