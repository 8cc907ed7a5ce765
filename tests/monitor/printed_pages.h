#pragma once

// Seeded crops of printed answer sheets, as a marking application shows one
// question: the same printed matter on every page of a session, each page a
// little off (shift, scale, turn), with scanner noise, and on written pages a
// sparse answer placed on, across or beside the printed matter.
// Needs a QGuiApplication for the fonts (WenQuanYi Micro Hei, DkgHandwriting).

#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <opencv2/core/mat.hpp>

namespace printed_pages {

enum class Layout {
    plain,       // no printing at all
    header,      // question number and points, "17.（12分）"
    stem,        // lines of the question's text
    box,         // an answer box's border
    ruled,       // ruled lines
    grid,        // an essay grid
    underlines,  // fill-in underlines between printed text
    anchors,     // anchor marks and a barcode
    edge,        // a scanner's dark edge strip
    bleed,       // faint mirrored print from the back of the sheet
};

std::vector<Layout> all_layouts();
std::string layout_name(Layout layout);

// How far a page is off the printed layout.
struct Offset {
    double dx = 0.0, dy = 0.0;  // pixels
    double scale = 1.0;
    double degrees = 0.0;
};

// Sparse answers, the least a student writes.
enum class Answer { digit_one, digit_seven, tick, stroke, word };
enum class Ink { black, blue, pencil };

struct Written {
    Answer answer = Answer::digit_one;
    Ink ink = Ink::black;
    int size = 16;          // glyph pixels, tick width or stroke length
    bool handwriting_font = false;
    // Where: 0 free paper; 1 on a thin horizontal printed line or faint
    // bleed-through, or 4-8 px beside dense print (text, bars) or a vertical
    // line; 2 across a thin line, or touching dense print or a vertical line;
    // 3 wholly over dense print, which no subtraction can tell from the print.
    int place = 0;
};

std::string written_name(const Written& written);

// One question of one session: the printed layout and the scanner's setting.
struct Session {
    Layout layout = Layout::plain;
    std::uint32_t seed = 1;
    int width = 800;
    int height = 480;
    bool dust = false;  // specks on every page
};

class Generator {
public:
    explicit Generator(Session session);

    // A page as the screen shows it, as gray bytes. `page` numbers pages of the
    // session and seeds their noise, offset and dust.
    cv::Mat page(int page, const Offset& offset, const Written* written = nullptr, bool printed_matter = true) const;
    // The same with the session's own random offset for that page number.
    cv::Mat page(int page, const Written* written = nullptr) const;
    // The same page, noise and answer with no printed matter: what the rule
    // alone makes of the answer.
    cv::Mat unprinted(int page, const Written* written) const;
    // The random offset of a page: shift 0-4 px, scale +-1 %, turn up to 0.5 degrees.
    Offset offset_of(int page) const;

    // The page as colour pixels (RGB32), for showing on screen.
    QImage image(int page, const Offset& offset, const Written* written = nullptr, bool printed_matter = true) const;

    const Session& session() const { return session_; }

    // Whether the answer of the page drawn last touches dense print or a
    // vertical line, or lies over dense print: where ink lighter than the
    // print may run along it and be taken for it.
    bool touches_print() const { return touching_; }
    // Whether it lies wholly over dense print.
    bool over_print() const { return over_; }

private:
    // The printed matter alone on white, unmoved.
    const QImage& printed_layer() const;

    Session session_;
    mutable QImage print_layer_;
    mutable bool touching_ = false;
    mutable bool over_ = false;
    int paper_ = 240;       // paper gray
    int print_ = 40;        // print gray
    double noise_ = 1.5;    // sensor noise sigma
};

// Every sparse answer of the tables: "1" and "7" of 12-20 px in two fonts,
// 2 px ticks, short strokes, in black, blue and pencil, on, across and beside.
std::vector<Written> sparse_answers();

}  // namespace printed_pages
