// Over 400 lines: one seeded generator; layouts, print, answers and scan draw from one stream in a fixed order.
#include "printed_pages.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace printed_pages {

namespace {

const char* const STEM_CHARACTERS = "已知函数求证明下列说法正确的是根据材料回答问题写出计算过程并说明理由如图所示在中点连接";

// Uniform numbers from the raw engine output, the same on every standard library.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 8) / 16777216.0; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    int integer(int low, int high) { return low + static_cast<int>(uniform() * (high - low + 1)); }

private:
    std::mt19937 engine_;
};

QFont font_of(const char* family, int pixels)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    return font;
}

QString stem_text(Random& random, int characters)
{
    const QString pool = QString::fromUtf8(STEM_CHARACTERS);
    QString text;
    for (int i = 0; i < characters; ++i) {
        text += pool[random.integer(0, static_cast<int>(pool.size()) - 1)];
    }
    return text;
}

QColor gray_colour(int level) { return QColor(level, level, level); }

int clamped(double level) { return std::clamp(static_cast<int>(std::lround(level)), 0, 255); }

// Print of a darkness as the press gives it in a colour: red print keeps its
// darkness in gray, pink print is light.
QColor tone(int level, PrintColour colour)
{
    switch (colour) {
    case PrintColour::gray:
        return gray_colour(level);
    case PrintColour::red:
        return QColor(clamped(level + 170), clamped(level * 0.6), clamped(level * 0.6));
    case PrintColour::pink:
        return QColor(255, clamped(level + 100), clamped(level + 130));
    }
    return gray_colour(level);
}

QColor ink_colour(Ink ink)
{
    switch (ink) {
    case Ink::black:
        return QColor(20, 20, 20);
    case Ink::blue:
        return QColor(30, 45, 140);
    case Ink::pencil:
        return QColor(130, 130, 130);
    }
    return QColor(20, 20, 20);
}

// A point on printed matter where an answer may be placed.
struct Spot {
    QPointF at;
    // Dense printed matter (text, bars) hides whatever is written wholly over
    // it; answers go beside it, off this side, `reach` pixels from `at`.
    bool dense = false;
    QPointF outward{0, 1};
    double reach = 0.0;
    // A vertical line: a "1" can only run along it, which hides it like dense
    // print; answers go just beside it or partly over it instead.
    bool vertical = false;
};

// The printed matter of a layout, and spots on it where answers are placed.
struct Printed {
    std::vector<Spot> on;  // empty: nothing printed
};

// Over 80 lines: every draw from the seeded stream in one order, which a split would make easy to change unnoticed.
Printed draw_printed(QPainter& painter, Layout layout, std::uint32_t seed, int width, int height, int print,
                     int paper, const Look& look)
{
    Random random(seed * 7919u + static_cast<std::uint32_t>(layout));
    Printed printed;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = tone(print, look.colour);
    const auto pen_width = [&](double width) { return width * look.stroke; };
    const auto font_of = [&](const char* family, int pixels) {
        QFont font = printed_pages::font_of(family, pixels);
        font.setBold(look.stroke >= 1.5);
        return font;
    };
    switch (layout) {
    case Layout::plain:
        break;
    case Layout::header: {
        const int pixels = random.integer(20, 28);
        const QPointF at(random.uniform(12, 40), random.uniform(12, 20) + pixels);
        painter.setFont(font_of("WenQuanYi Micro Hei", pixels));
        painter.setPen(ink);
        const QString text = QString::number(random.integer(11, 24)) + QString::fromUtf8(".（") +
                             QString::number(random.integer(6, 15)) + QString::fromUtf8("分）");
        painter.drawText(at, text);
        const double advance = painter.fontMetrics().horizontalAdvance(text);
        for (double x = at.x() + 4; x < at.x() + advance; x += advance / 5) {
            printed.on.push_back({QPointF(x, at.y() - pixels * 0.4), true, QPointF(0, 1), pixels * 0.5});
        }
        break;
    }
    case Layout::stem: {
        const int pixels = random.integer(16, 20);
        const int lines = random.integer(2, 4);
        painter.setFont(font_of("WenQuanYi Micro Hei", pixels));
        painter.setPen(ink);
        for (int line = 0; line < lines; ++line) {
            const double y = 16 + pixels + line * pixels * 1.6;
            const int characters = std::max(4, (width - 60) / pixels - random.integer(0, 6));
            painter.drawText(QPointF(24, y), stem_text(random, characters));
            const double end = 24 + painter.fontMetrics().horizontalAdvance(stem_text(random, characters));
            // Beside the end of each line, and below the last one.
            printed.on.push_back({QPointF(end - pixels / 2.0, y - pixels * 0.4), true, QPointF(1, 0), pixels * 0.5});
            if (line == lines - 1) {
                for (int i = 0; i < 4; ++i) {
                    printed.on.push_back({QPointF(24 + random.uniform(0, characters * pixels * 0.8), y - pixels * 0.4),
                                          true, QPointF(0, 1), pixels * 0.5});
                }
            }
        }
        break;
    }
    case Layout::box: {
        const double margin = random.uniform(10, 30);
        const QRectF box(margin, margin, width - 2 * margin, height - 2 * margin);
        painter.setPen(QPen(ink, pen_width(random.integer(1, 2))));
        painter.drawRect(box);
        for (int i = 0; i < 6; ++i) {
            printed.on.push_back({QPointF(box.left(), box.top() + random.uniform(0.1, 0.9) * box.height()), false,
                                  QPointF(1, 0), 1.0, true});
            printed.on.push_back({QPointF(box.left() + random.uniform(0.1, 0.9) * box.width(), box.bottom())});
        }
        break;
    }
    case Layout::ruled: {
        const double spacing = random.uniform(28, 40);
        const int level = std::min(paper - 60, print + random.integer(20, 80));
        painter.setPen(QPen(tone(level, look.colour), pen_width(1)));
        for (double y = random.uniform(20, 40); y < height - 10; y += spacing) {
            painter.drawLine(QPointF(16, y), QPointF(width - 16, y));
            printed.on.push_back({QPointF(random.uniform(40, width - 60), y)});
        }
        break;
    }
    case Layout::grid: {
        const double cell = random.uniform(26, 34);
        const double gap = random.uniform(6, 10);
        // Essay grids are printed in a colour, often green or red.
        const QColor colour = random.integer(0, 1) == 0 ? QColor(90, 160, 90) : QColor(200, 90, 90);
        painter.setPen(QPen(colour, pen_width(1)));
        for (double y = 14; y + cell < height - 8; y += cell + gap) {
            for (double x = 14; x + cell < width - 8; x += cell) {
                painter.drawRect(QRectF(x, y, cell, cell));
            }
            printed.on.push_back({QPointF(random.uniform(30, width - 60), y + cell)});
            printed.on.push_back({QPointF(14 + cell * random.integer(1, 8), y + cell / 2), false, QPointF(1, 0), 0.5, true});
        }
        break;
    }
    case Layout::underlines: {
        const int pixels = random.integer(16, 20);
        painter.setFont(font_of("WenQuanYi Micro Hei", pixels));
        for (double y = 40; y < height - 20; y += pixels * 2.6) {
            double x = 20;
            while (x < width - 200) {
                const QString text = stem_text(random, random.integer(2, 5));
                painter.setPen(ink);
                painter.drawText(QPointF(x, y), text);
                x += painter.fontMetrics().horizontalAdvance(text) + 6;
                const double length = random.uniform(60, 140);
                painter.setPen(QPen(ink, pen_width(1)));
                painter.drawLine(QPointF(x, y + 3), QPointF(x + length, y + 3));
                printed.on.push_back({QPointF(x + length * random.uniform(0.2, 0.8), y + 3)});
                x += length + 10;
            }
        }
        break;
    }
    case Layout::anchors: {
        const double side = random.uniform(12, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tone(print / 2, look.colour));
        for (const QPointF corner : {QPointF(8, 8), QPointF(width - 8 - side, 8), QPointF(8, height - 8 - side),
                                     QPointF(width - 8 - side, height - 8 - side)}) {
            painter.drawRect(QRectF(corner, QSizeF(side, side)));
            const QPointF centre = corner + QPointF(side / 2, side / 2);
            const QPointF inward(centre.x() < width / 2.0 ? 0.7071 : -0.7071, centre.y() < height / 2.0 ? 0.7071 : -0.7071);
            printed.on.push_back({centre, true, inward, side * 0.71});
        }
        // A barcode along the top.
        double x = width * 0.35;
        const double top = 10;
        const double bar_height = random.uniform(26, 40);
        while (x < width * 0.65) {
            const double bar = random.integer(1, 4);
            painter.drawRect(QRectF(x, top, bar, bar_height));
            printed.on.push_back({QPointF(x + bar / 2, top + bar_height / 2), true, QPointF(0, 1), bar_height / 2});
            x += bar + random.integer(1, 4);
        }
        painter.setBrush(Qt::NoBrush);
        break;
    }
    case Layout::edge: {
        const double strip = random.uniform(8, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gray_colour(random.integer(40, 90)));
        painter.drawRect(QRectF(-20, -20, strip + 20, height + 40));
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < 6; ++i) {
            printed.on.push_back({QPointF(strip, random.uniform(20, height - 20)), false, QPointF(1, 0), 0.5, true});
        }
        break;
    }
    case Layout::bleed: {
        const int pixels = random.integer(18, 24);
        painter.save();
        // Mirrored, faint: the back of the sheet shows through.
        painter.translate(width, 0);
        painter.scale(-1, 1);
        painter.setFont(font_of("WenQuanYi Micro Hei", pixels));
        painter.setPen(gray_colour(paper - random.integer(18, 34)));
        for (double y = 30; y < height - 10; y += pixels * 1.8) {
            painter.drawText(QPointF(20, y), stem_text(random, (width - 40) / pixels));
            printed.on.push_back({QPointF(width - random.uniform(40, width - 60), y - pixels * 0.4)});
        }
        painter.restore();
        break;
    }
    }
    return printed;
}

void draw_written(QPainter& painter, const Written& written, QPointF at)
{
    const QColor colour = ink_colour(written.ink);
    // Ink darkens what is under it, print included; it never covers it with a lighter colour.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    switch (written.answer) {
    case Answer::digit_one:
    case Answer::digit_seven:
    case Answer::word: {
        QFont font(QString::fromLatin1(written.handwriting_font ? "DkgHandwriting" : "WenQuanYi Micro Hei"));
        font.setPixelSize(written.size);
        painter.setFont(font);
        painter.setPen(colour);
        const QString text = written.answer == Answer::digit_one     ? QStringLiteral("1")
                             : written.answer == Answer::digit_seven ? QStringLiteral("7")
                                                                     : QString::fromUtf8("略");
        // Centred on the point, so that "on" and "across" cover the printed stroke.
        painter.drawText(at + QPointF(-written.size * 0.25, written.size * 0.35), text);
        break;
    }
    case Answer::tick: {
        const double size = written.size;
        const QPointF start = at + QPointF(-size / 2, 0);
        QPainterPath path(start);
        path.lineTo(start + QPointF(size * 0.35, size * 0.5));
        path.lineTo(start + QPointF(size, -size * 0.6));
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        break;
    }
    case Answer::dot: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at, written.size / 2.0, written.size / 2.0);
        break;
    }
    case Answer::dash: {
        // A decimal comma or a minus sign as short as a dot is wide.
        const double half = (written.size - 2.0) / 2.0;
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at + QPointF(-half, half * 0.3), at + QPointF(half, -half * 0.3));
        break;
    }
    case Answer::minus: {
        const double half = written.size / 2.0;
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at + QPointF(-half, 0), at + QPointF(half, 0));
        break;
    }
    case Answer::stroke: {
        // A short slanted dash, as for a minus sign or a struck-out guess.
        const double half = written.size / 2.0;
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at + QPointF(-half, half * 0.5), at + QPointF(half, -half * 0.5));
        break;
    }
    }
}

}  // namespace

std::vector<Layout> all_layouts()
{
    return {Layout::plain,      Layout::header,  Layout::stem, Layout::box,   Layout::ruled,
            Layout::grid,       Layout::underlines, Layout::anchors, Layout::edge, Layout::bleed};
}

std::string layout_name(Layout layout)
{
    switch (layout) {
    case Layout::plain: return "plain";
    case Layout::header: return "header";
    case Layout::stem: return "stem";
    case Layout::box: return "box";
    case Layout::ruled: return "ruled";
    case Layout::grid: return "grid";
    case Layout::underlines: return "underlines";
    case Layout::anchors: return "anchors";
    case Layout::edge: return "edge";
    case Layout::bleed: return "bleed";
    }
    return "?";
}

std::string written_name(const Written& written)
{
    static const char* const answers[] = {"1", "7", "tick", "stroke", "word", "dot", "dash", "minus"};
    static const char* const inks[] = {"black", "blue", "pencil"};
    static const char* const places[] = {"beside", "on", "across", "over"};
    return std::string(answers[static_cast<int>(written.answer)]) + " " + std::to_string(written.size) + " px " +
           inks[static_cast<int>(written.ink)] + (written.handwriting_font ? " hand" : "") + " " +
           places[written.place];
}

std::vector<Written> sparse_answers()
{
    std::vector<Written> answers;
    for (Ink ink : {Ink::black, Ink::blue, Ink::pencil}) {
        for (int place = 0; place < 4; ++place) {
            for (int size = 12; size <= 20; size += 4) {
                for (bool hand : {false, true}) {
                    answers.push_back({Answer::digit_one, ink, size, hand, place});
                    answers.push_back({Answer::digit_seven, ink, size, hand, place});
                }
            }
            for (int size : {8, 14, 22, 30}) {
                answers.push_back({Answer::tick, ink, size, false, place});
            }
            for (int size : {10, 18}) {
                answers.push_back({Answer::stroke, ink, size, false, place});
            }
            answers.push_back({Answer::word, ink, 22, false, place});
        }
    }
    return answers;
}

std::vector<Written> tiny_answers(bool dust_sized)
{
    std::vector<Written> answers;
    if (dust_sized) {
        for (Ink ink : {Ink::black, Ink::blue}) {
            answers.push_back({Answer::dot, ink, 3, false, 0});
            answers.push_back({Answer::dash, ink, 4, false, 0});
        }
        return answers;
    }
    for (Ink ink : {Ink::black, Ink::blue}) {
        for (int place = 0; place < 2; ++place) {
            for (int size = 4; size <= 6; ++size) {
                answers.push_back({Answer::dot, ink, size, false, place});
            }
            for (int size : {6, 8}) {
                answers.push_back({Answer::dash, ink, size, false, place});
            }
        }
    }
    return answers;
}

Generator::Generator(Session session) : session_(session)
{
    Random random(session.seed * 31u + 17u);
    paper_ = random.integer(228, 250);
    print_ = random.integer(25, 70);
    noise_ = random.uniform(0.8, 2.5);
    if (session.look.print_level >= 0) {
        print_ = session.look.print_level;
    }
    if (session.look.noise >= 0.0) {
        noise_ = session.look.noise;
    }
}

QColor Generator::print_colour(int level) const { return tone(level, session_.look.colour); }

QColor Generator::paper_colour() const
{
    switch (session_.look.tint) {
    case Tint::white:
        return gray_colour(paper_);
    case Tint::yellow:
        return QColor(clamped(paper_ + 8), clamped(paper_ + 4), clamped(paper_ - 30));
    case Tint::blue:
        return QColor(clamped(paper_ - 18), clamped(paper_ - 6), clamped(paper_ + 6));
    }
    return gray_colour(paper_);
}

Offset Generator::offset_of(int page) const
{
    Random random(session_.seed * 1000003u + static_cast<std::uint32_t>(page) * 7u + 3u);
    Offset offset;
    const double shift = random.uniform(0, 4);
    const double angle = random.uniform(0, 2 * M_PI);
    offset.dx = shift * std::cos(angle);
    offset.dy = shift * std::sin(angle);
    offset.scale = 1.0 + random.uniform(-session_.look.scale_error, session_.look.scale_error);
    offset.degrees = random.uniform(-0.5, 0.5);
    return offset;
}

namespace {

bool is_clear(const QImage& print, const QRect& area)
{
    const QRect inside = area.intersected(print.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(print.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(row[x]) < 250) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

const QImage& Generator::printed_layer() const
{
    if (print_layer_.isNull()) {
        print_layer_ = QImage(session_.width, session_.height, QImage::Format_RGB32);
        print_layer_.fill(Qt::white);
        QPainter painter(&print_layer_);
        draw_printed(painter, session_.layout, session_.seed, session_.width, session_.height, print_, 255, session_.look);
    }
    return print_layer_;
}

QImage Generator::image(int page, const Offset& offset, const Written* written, bool printed_matter) const
{
    const int width = session_.width;
    const int height = session_.height;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(paper_colour());
    QPainter painter(&image);
    painter.translate(width / 2.0 + offset.dx, height / 2.0 + offset.dy);
    painter.rotate(offset.degrees);
    painter.scale(offset.scale, offset.scale);
    painter.translate(-width / 2.0, -height / 2.0);
    touching_ = false;
    over_ = false;
    Printed printed;
    if (printed_matter) {
        printed = draw_printed(painter, session_.layout, session_.seed, width, height, print_, paper_, session_.look);
    } else {
        // Where the print would be, for placing the answer, without drawing it.
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter nowhere(&scratch);
        printed = draw_printed(nowhere, session_.layout, session_.seed, width, height, print_, paper_, session_.look);
    }
    if (written != nullptr) {
        Random random(session_.seed * 613u + static_cast<std::uint32_t>(page) * 11u + 5u);
        QPointF at(random.uniform(60, width - 60), random.uniform(60, height - 60));
        if (written->place == 0 || printed.on.empty()) {
            // Free paper: a place with no print within the answer's size.
            const QImage& print = printed_layer();
            for (int attempt = 0; attempt < 200; ++attempt) {
                const QRect around(static_cast<int>(at.x() - written->size), static_cast<int>(at.y() - written->size),
                                   2 * written->size, 2 * written->size);
                if (is_clear(print, around)) {
                    break;
                }
                at = QPointF(random.uniform(60, width - 60), random.uniform(60, height - 60));
            }
        } else {
            const Spot& spot =
                printed.on[static_cast<std::size_t>(random.integer(0, static_cast<int>(printed.on.size()) - 1))];
            at = spot.at;
            const double half = written->size / 2.0;
            touching_ = written->place == 3 || ((spot.vertical || spot.dense) && written->place == 2);
            over_ = written->place == 3;
            if (spot.vertical && written->place != 3) {
                // On: 4-7 px beside the line; across: touching it.
                const double off = written->place == 1 ? spot.reach + written->size * 0.3 + random.uniform(4, 7)
                                                       : spot.reach + written->size * 0.2 + 2;
                at += spot.outward * off;
            } else if (spot.dense && written->place != 3) {
                // On: beside the print, 4-8 px off its edge; across: a quarter over it.
                const double off = written->place == 1 ? spot.reach + half + random.uniform(4, 8)
                                                       : spot.reach + half * 0.5;
                at += spot.outward * off;
            } else if (written->place == 2) {
                // Across a thin stroke: the answer's middle a few pixels off it.
                at += QPointF(random.uniform(-3, 3), random.uniform(-0.3, 0.3) * written->size);
            }
        }
        draw_written(painter, *written, at);
    }
    painter.end();
    return image;
}

cv::Mat Generator::page(int page, const Offset& offset, const Written* written, bool printed_matter) const
{
    const QImage colour = image(page, offset, written, printed_matter);
    const cv::Mat bgrx(colour.height(), colour.width(), CV_8UC4, const_cast<uchar*>(colour.constBits()),
                       static_cast<std::size_t>(colour.bytesPerLine()));
    cv::Mat gray;
    cv::cvtColor(bgrx, gray, cv::COLOR_BGRA2GRAY);
    const std::uint64_t seed = static_cast<std::uint64_t>(session_.seed) * 4099u + static_cast<std::uint64_t>(page);
    if (session_.dust) {
        cv::RNG random(seed ^ 0x5eedu);
        const int specks = static_cast<int>(std::lround(random.uniform(3, 9) * session_.look.dust_density));
        for (int i = 0; i < specks; ++i) {
            const cv::Point at(random.uniform(0, gray.cols), random.uniform(0, gray.rows));
            const int radius = random.uniform(0, 2);  // 1 to 3 px across
            cv::circle(gray, at, radius, cv::Scalar(random.uniform(60, 150)), cv::FILLED, cv::LINE_AA);
        }
    }
    cv::Mat noise(gray.size(), CV_32F);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0.0, noise_);
    cv::Mat noisy;
    gray.convertTo(noisy, CV_32F);
    if (session_.look.blur > 0.0) {
        cv::GaussianBlur(noisy, noisy, cv::Size(0, 0), session_.look.blur);
    }
    noisy += noise;
    noisy.convertTo(gray, CV_8U);
    if (session_.look.jpeg > 0) {
        gray = jpeg_saved(gray, session_.look.jpeg);
    }
    if (session_.change != ScanChange{}) {
        gray = changed(gray, session_.change);
    }
    return gray;
}

cv::Mat jpeg_saved(const cv::Mat& gray, int quality)
{
    const QImage image(gray.data, gray.cols, gray.rows, static_cast<qsizetype>(gray.step), QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality)) {
        throw std::runtime_error("no JPEG writer in this Qt");
    }
    QImage read;
    if (!read.loadFromData(bytes, "JPEG")) {
        throw std::runtime_error("no JPEG reader in this Qt");
    }
    read = read.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat back(read.height(), read.width(), CV_8UC1);
    for (int y = 0; y < read.height(); ++y) {
        std::copy_n(read.constScanLine(y), read.width(), back.ptr<std::uint8_t>(y));
    }
    return back;
}

cv::Mat changed(const cv::Mat& gray, const ScanChange& change)
{
    cv::Mat table(1, 256, CV_8UC1);
    for (int level = 0; level < 256; ++level) {
        const double curved = 255.0 * std::pow(level / 255.0, change.gamma);
        table.at<std::uint8_t>(level) =
            static_cast<std::uint8_t>(clamped(128.0 + (curved - 128.0) * change.contrast + change.brightness));
    }
    cv::Mat out;
    cv::LUT(gray, table, out);
    if (change.jpeg > 0) {
        out = jpeg_saved(out, change.jpeg);
    }
    return out;
}

cv::Mat Generator::page(int page, const Written* written) const { return this->page(page, offset_of(page), written); }

cv::Mat Generator::unprinted(int page, const Written* written) const
{
    return this->page(page, offset_of(page), written, false);
}

}  // namespace printed_pages
