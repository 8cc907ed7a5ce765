#pragma once

// The answers a written page of the set carries, drawn with the set's random numbers.

#include <functional>

#include <QPainter>

#include "page_set_random.h"

namespace blankwatch::page_set {

using Writer = std::function<void(QPainter&, Random&)>;

void write_digit(QPainter& painter, Random& random);  // one digit
void write_tick(QPainter& painter, Random& random);   // one tick
void write_word(QPainter& painter, Random& random);   // one short word
void write_strokes(QPainter& painter, Random& random);  // lines of cursive strokes
void write_font_text(QPainter& painter, Random& random);  // lines of handwriting-font text

}  // namespace blankwatch::page_set
