// What the record of zeros costs: the worker's part of one zero (the thumbnail
// of the judged frame), the UI thread's part (its PNG), the size of each image,
// and the record's memory after 2,000 zeros, on the seeded page set's blank and
// marked pages at a typical answer-area size.
//
//   bench_record [--width W] [--height H]
//
// Prints one row a kind of page and the totals; milliseconds are medians.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "platform/qt_messages.h"
#include "record/zero_record.h"
#include "page_set.h"

using namespace blankwatch;

namespace {

GrayFrame gray_of(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    GrayFrame frame;
    frame.width = gray.width();
    frame.height = gray.height();
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width),
                    gray.constScanLine(y), static_cast<std::size_t>(frame.width));
    }
    return frame;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    keep_qt_notes_from_users();
    QGuiApplication app(argc, argv);
    page_set::Options options;
    options.count = 10;
    options.width = 1000;
    options.height = 1400;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--width") == 0) {
            options.width = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--height") == 0) {
            options.height = std::atoi(argv[i + 1]);
        }
    }
    struct Row {
        std::vector<double> thumbnail_ms, png_ms;
        std::vector<double> png_bytes;
        std::vector<double> long_side;
        int shrunk = 0;
    };
    std::map<std::string, Row> rows;
    std::vector<std::pair<GrayFrame, Thumbnail>> blanks;
    page_set::generate(options, [&](const page_set::Page& page) {
        const GrayFrame frame = gray_of(page_set::as_stored(page));
        Row& row = rows[(page.folder + "/" + page.kind).toStdString()];
        const auto start = std::chrono::steady_clock::now();
        Thumbnail thumbnail = make_thumbnail(frame);
        row.thumbnail_ms.push_back(ms_since(start));
        const auto encode_start = std::chrono::steady_clock::now();
        const QByteArray png = encode_thumbnail(thumbnail, entry_limit());
        row.png_ms.push_back(ms_since(encode_start));
        row.png_bytes.push_back(static_cast<double>(png.size()));
        QImage decoded;
        decoded.loadFromData(png, "PNG");
        if (std::max(decoded.width(), decoded.height()) < THUMBNAIL_LONG_SIDE) {
            ++row.shrunk;
        }
        row.long_side.push_back(std::max(decoded.width(), decoded.height()));
        if (page.folder == QLatin1String("blank")) {
            blanks.emplace_back(frame, std::move(thumbnail));
        }
        return true;
    });
    std::printf("page %dx%d, thumbnail long side %d, image limit %zu bytes\n", options.width, options.height,
                THUMBNAIL_LONG_SIDE, entry_limit());
    std::printf("%-28s %9s %8s %10s %10s %8s %9s\n", "kind", "thumb ms", "png ms", "png bytes", "max bytes", "shrunk",
                "min side");
    for (const auto& [kind, row] : rows) {
        std::printf("%-28s %9.2f %8.2f %10.0f %10.0f %5d/%zu %9.0f\n", kind.c_str(), median(row.thumbnail_ms),
                    median(row.png_ms), median(row.png_bytes),
                    *std::max_element(row.png_bytes.begin(), row.png_bytes.end()), row.shrunk, row.png_bytes.size(),
                    *std::min_element(row.long_side.begin(), row.long_side.end()));
    }
    ZeroRecord record;
    for (int i = 0; i < 2000; ++i) {
        const auto& [frame, thumbnail] = blanks[static_cast<std::size_t>(i) % blanks.size()];
        ZeroEntry entry;
        entry.number = i + 1;
        record.add(entry, thumbnail);
    }
    const auto kept = std::count_if(record.entries().begin(), record.entries().end(),
                                    [](const ZeroEntry& e) { return !e.png.isEmpty(); });
    std::printf("2000 blank zeros: %.2f MiB of %.0f MiB, %zu entries, %td with images\n",
                static_cast<double>(record.bytes()) / (1024.0 * 1024.0),
                static_cast<double>(record.budget()) / (1024.0 * 1024.0), record.entries().size(), kept);
    return 0;
}
