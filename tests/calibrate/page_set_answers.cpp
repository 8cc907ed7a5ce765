#include "page_set_answers.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include "page_set.h"

namespace blankwatch::page_set {

namespace {

QColor ink(Random& random)
{
    switch (random.integer(0, 2)) {
    case 0:
        return QColor(random.integer(15, 60), random.integer(15, 60), random.integer(15, 60));
    case 1:
        return QColor(random.integer(20, 50), random.integer(30, 60), random.integer(110, 160));
    default:  // pencil
        const int gray = random.integer(90, 150);
        return QColor(gray, gray, gray);
    }
}

QFont handwriting(int pixel_size)
{
    QFont font(QString::fromLatin1(HANDWRITING_FAMILY));
    font.setPixelSize(pixel_size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void draw_text(QPainter& painter, const QString& text, QPointF at, int pixel_size, double slant,
               const QColor& colour)
{
    painter.save();
    painter.translate(at);
    painter.rotate(slant);
    painter.setFont(handwriting(pixel_size));
    painter.setPen(colour);
    painter.drawText(QPointF(0, 0), text);
    painter.restore();
}

// One stroke of cursive: loops and humps along a baseline.
QPainterPath cursive_word(QPointF start, double width, double height, Random& random)
{
    QPainterPath path(start);
    double x = start.x();
    const double end = start.x() + width;
    while (x < end) {
        const double step = random.uniform(0.35, 0.8) * height;
        const double top = start.y() - random.uniform(0.4, 1.0) * height *
                                           (random.uniform() < 0.2 ? 1.8 : 1.0);
        const double bottom = start.y() + (random.uniform() < 0.15 ? 0.7 * height : 0.0);
        path.cubicTo(QPointF(x + step * 0.2, top), QPointF(x + step * 0.9, top),
                     QPointF(x + step * 0.6, bottom));
        x += step;
    }
    return path;
}

}  // namespace

void write_digit(QPainter& painter, Random& random)
{
    const int page_width = painter.device()->width();
    const int page_height = painter.device()->height();
    const QString digit = QString::number(random.integer(0, 9));
    draw_text(painter, digit, QPointF(random.uniform(40, page_width - 80), random.uniform(80, page_height - 60)),
              random.integer(30, 52), random.uniform(-8, 8), ink(random));
}

void write_tick(QPainter& painter, Random& random)
{
    const int page_width = painter.device()->width();
    const int page_height = painter.device()->height();
    const double size = random.uniform(22, 45);
    const QPointF at(random.uniform(40, page_width - 80), random.uniform(60, page_height - 80));
    QPainterPath tick(at);
    tick.quadTo(at + QPointF(size * 0.2, size * 0.3), at + QPointF(size * 0.35, size * 0.55));
    tick.quadTo(at + QPointF(size * 0.6, size * 0.0), at + QPointF(size * 1.2, -size * 0.6));
    painter.setPen(QPen(ink(random), random.uniform(1.6, 3.2), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void write_word(QPainter& painter, Random& random)
{
    const int page_width = painter.device()->width();
    const int page_height = painter.device()->height();
    static const char* const words[] = {"yes", "no", "B", "12cm", "x=3", "CO2", "true", "35°"};
    const QString word = QString::fromUtf8(words[random.integer(0, 7)]);
    draw_text(painter, word, QPointF(random.uniform(40, page_width - 200), random.uniform(80, page_height - 60)),
              random.integer(26, 40), random.uniform(-5, 5), ink(random));
}

void write_strokes(QPainter& painter, Random& random)
{
    const int page_width = painter.device()->width();
    const int page_height = painter.device()->height();
    const int lines = random.integer(3, 7);
    const double gap = (page_height - 80.0) / lines;
    painter.setPen(QPen(ink(random), random.uniform(1.4, 2.8), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (int line = 0; line < lines; ++line) {
        double x = random.uniform(20, 60);
        const double y = 60 + line * gap + random.uniform(-4, 4);
        const double right = page_width - random.uniform(20, 200);
        while (x < right) {
            const double width = random.uniform(30, 110);
            painter.drawPath(cursive_word(QPointF(x, y), width, random.uniform(12, 22), random));
            x += width + random.uniform(10, 25);
        }
    }
}

void write_font_text(QPainter& painter, Random& random)
{
    static const char* const sentences[] = {
        "The reaction gives off heat because", "the bonds formed are stronger than",
        "those broken, so the energy change", "is negative. Answer: 42 kJ per mol",
        "Area = 1/2 x base x height = 24 cm2", "so the triangle is right-angled at C",
        "Photosynthesis needs light, water", "and carbon dioxide; oxygen is given off"};
    const int lines = random.integer(3, 6);
    const int size = random.integer(24, 34);
    const QColor colour = ink(random);
    for (int line = 0; line < lines; ++line) {
        draw_text(painter, QString::fromUtf8(sentences[random.integer(0, 7)]),
                  QPointF(random.uniform(20, 50), 60 + line * size * 1.6), size,
                  random.uniform(-1.5, 1.5), colour);
    }
}

}  // namespace blankwatch::page_set
