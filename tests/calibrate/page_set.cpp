#include "page_set.h"
#include "page_set_answers.h"
#include "page_set_random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace blankwatch::page_set {

namespace {

// How one sheet of paper looks through the scanner and the marking program.
struct Paper {
    double level = 245;      // gray of the paper in the middle
    double shading = 0;      // fall-off of the light towards one side, in gray levels
    double vignette = 0;     // darker corners, in gray levels
    double noise = 0;        // sensor noise, standard deviation in gray levels
    int jpeg_quality = 0;    // 0: stored losslessly
    int rules = 0;           // printed rules across the area
    double rule_contrast = 0;
    bool box = false;        // a printed answer box around the area
    int specks = 0;          // dust on the scanner glass
    QString format = "png";  // "png", "jpg" or "bmp" when not JPEG-compressed
};

enum class PaperKind { clean, shaded, noisy, jpeg, ruled, box, specks };

const char* paper_name(PaperKind kind)
{
    switch (kind) {
    case PaperKind::clean:
        return "clean";
    case PaperKind::shaded:
        return "shaded";
    case PaperKind::noisy:
        return "noisy";
    case PaperKind::jpeg:
        return "jpeg";
    case PaperKind::ruled:
        return "ruled";
    case PaperKind::box:
        return "box";
    case PaperKind::specks:
        return "specks";
    }
    return "?";
}

Paper make_paper(PaperKind kind, Random& random)
{
    Paper paper;
    paper.level = random.uniform(232, 252);
    paper.noise = random.uniform(0.5, 1.5);
    paper.format = random.uniform() < 0.8 ? "png" : "bmp";
    switch (kind) {
    case PaperKind::clean:
        break;
    case PaperKind::shaded:
        paper.shading = random.uniform(15, 40);
        paper.vignette = random.uniform(5, 20);
        paper.noise = random.uniform(1.0, 2.0);
        break;
    case PaperKind::noisy:
        paper.shading = random.uniform(0, 25);
        paper.noise = random.uniform(2.5, 5.0);
        break;
    case PaperKind::jpeg:
        paper.shading = random.uniform(5, 25);
        paper.noise = random.uniform(1.5, 3.5);
        paper.jpeg_quality = random.integer(35, 75);
        break;
    case PaperKind::ruled:
        paper.rules = random.integer(6, 10);
        paper.rule_contrast = random.uniform(4, 25);
        paper.noise = random.uniform(1.0, 2.5);
        paper.jpeg_quality = random.integer(70, 90);
        break;
    case PaperKind::box:
        paper.box = true;
        paper.shading = random.uniform(0, 20);
        paper.noise = random.uniform(1.0, 2.5);
        break;
    case PaperKind::specks:
        paper.specks = random.integer(3, 12);
        paper.noise = random.uniform(1.0, 2.5);
        break;
    }
    if (paper.jpeg_quality > 0) {
        paper.format = "jpg";
    }
    return paper;
}

// The paper's light, printed parts and dust, before the ink.
QImage draw_paper(const Paper& paper, QSize size, Random& random)
{
    const int page_width = size.width();
    const int page_height = size.height();
    QImage page(size, QImage::Format_RGB32);
    const double angle = random.uniform(0, 2 * M_PI);
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    const double tint = random.uniform(-3, 3);  // slightly warm or cool paper
    for (int y = 0; y < page_height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page_width; ++x) {
            const double u = (x - page_width / 2.0) / page_width;
            const double v = (y - page_height / 2.0) / page_height;
            const double light = paper.level - paper.shading * (0.5 + u * dx + v * dy) -
                                 paper.vignette * 4.0 * (u * u + v * v);
            const auto channel = [&](double value) {
                return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
            };
            row[x] = qRgb(channel(light + tint), channel(light), channel(light - tint));
        }
    }
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    if (paper.rules > 0) {
        const int gray = static_cast<int>(paper.level - paper.rule_contrast);
        painter.setPen(QPen(QColor(gray, gray, gray + 4), 1.0));
        const double gap = static_cast<double>(page_height) / (paper.rules + 1);
        for (int rule = 1; rule <= paper.rules; ++rule) {
            const double y = std::round(rule * gap) + 0.5;
            painter.drawLine(QPointF(8, y), QPointF(page_width - 8, y));
        }
    }
    if (paper.box) {
        const int gray = random.integer(110, 190);
        painter.setPen(QPen(QColor(gray, gray, gray), random.uniform(1.0, 2.5)));
        painter.drawRect(QRectF(6.5, 6.5, page_width - 13, page_height - 13));
    }
    painter.setPen(Qt::NoPen);
    for (int speck = 0; speck < paper.specks; ++speck) {
        const int gray = random.integer(60, 200);
        painter.setBrush(QColor(gray, gray, gray));
        const double radius = random.uniform(0.5, 1.6);
        painter.drawEllipse(QPointF(random.uniform(10, page_width - 10),
                                    random.uniform(10, page_height - 10)),
                            radius, radius);
    }
    return page;
}

// Sensor noise goes on last, over paper and ink alike.
void add_noise(QImage& page, double sigma, Random& random)
{
    for (int y = 0; y < page.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const double n = sigma * random.normal();
            const auto shift = [n](int value) {
                return std::clamp(static_cast<int>(std::lround(value + n)), 0, 255);
            };
            row[x] = qRgb(shift(qRed(row[x])), shift(qGreen(row[x])), shift(qBlue(row[x])));
        }
    }
}

}  // namespace

bool has_handwriting_font()
{
    return QFontDatabase::families().contains(QString::fromLatin1(HANDWRITING_FAMILY));
}

bool generate(const Options& options, const std::function<bool(const Page&)>& take)
{
    const QSize size(options.width, options.height);
    const PaperKind papers[] = {PaperKind::clean, PaperKind::shaded, PaperKind::noisy,
                                PaperKind::jpeg,  PaperKind::ruled,  PaperKind::box,
                                PaperKind::specks};
    struct Answer {
        const char* kind;
        Writer write;
    };
    const Answer answers[] = {{"sparse_digit", write_digit}, {"sparse_tick", write_tick},
                              {"sparse_word", write_word},   {"dense_strokes", write_strokes},
                              {"dense_font", write_font_text}};

    Random random(options.seed);
    const auto number = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); };
    for (PaperKind kind : papers) {
        for (int n = 1; n <= options.count; ++n) {
            const Paper paper = make_paper(kind, random);
            Page page;
            page.image = draw_paper(paper, size, random);
            add_noise(page.image, paper.noise, random);
            page.folder = QStringLiteral("blank");
            page.kind = QStringLiteral("blank_%1").arg(paper_name(kind));
            page.name = QStringLiteral("%1-%2.%3").arg(page.kind, number(n), paper.format);
            page.jpeg_quality = paper.jpeg_quality;
            if (!take(page)) {
                return false;
            }
        }
    }
    for (const Answer& answer : answers) {
        for (int n = 1; n <= options.count; ++n) {
            // Written pages come off the same scanners as blank ones.
            const PaperKind kind = papers[random.integer(0, 6)];
            const Paper paper = make_paper(kind, random);
            Page page;
            page.image = draw_paper(paper, size, random);
            {
                QPainter painter(&page.image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::TextAntialiasing);
                answer.write(painter, random);
            }
            add_noise(page.image, paper.noise, random);
            page.folder = QStringLiteral("marked");
            page.kind = QString::fromLatin1(answer.kind);
            page.name = QStringLiteral("%1-%2-%3.%4")
                            .arg(page.kind, number(n), paper_name(kind), paper.format);
            page.jpeg_quality = paper.jpeg_quality;
            if (!take(page)) {
                return false;
            }
        }
    }
    return true;
}

QByteArray encoded(const Page& page, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QString suffix = page.name.section('.', -1);
    QImageWriter writer(&buffer, page.jpeg_quality > 0 ? "jpeg" : suffix.toLatin1());
    if (page.jpeg_quality > 0) {
        writer.setQuality(page.jpeg_quality);
    }
    if (!writer.write(page.image)) {
        if (error != nullptr) {
            *error = writer.errorString();
        }
        return {};
    }
    return bytes;
}

QImage as_stored(const Page& page)
{
    if (page.jpeg_quality == 0) {
        return page.image.convertToFormat(QImage::Format_RGB32);
    }
    return QImage::fromData(encoded(page)).convertToFormat(QImage::Format_RGB32);
}

}  // namespace blankwatch::page_set
