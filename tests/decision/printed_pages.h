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

// Sparse answers, the least a student writes; a dot (a decimal point, a full
// stop) and a dash of 3-6 px are the least of all. A minus is a level stroke
// of `size` px, which on a ruled line runs along it.
enum class Answer { digit_one, digit_seven, tick, stroke, word, dot, dash, minus };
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

enum class PrintColour { gray, red, pink };
enum class Tint { white, yellow, blue };

// How a session's sheets are printed and scanned, along independent axes.
// Negative numbers leave the session's own seeded choice.
struct Look {
    int print_level = -1;  // gray of the print (seeded: 25-70); its darkness
    double stroke = 1.0;   // printed line widths, times; 1.5 and more prints text bold
    PrintColour colour = PrintColour::gray;  // red or pink print, as on many answer sheets
    Tint tint = Tint::white;                 // tinted paper
    double blur = 0.0;      // the scan's blur, Gaussian sigma in pixels
    double noise = -1.0;    // sensor noise sigma (seeded: 0.8-2.5)
    int jpeg = 0;           // quality the scan is saved at; 0 none
    double dust_density = 1.0;  // specks a dusty page carries, times 3-9
    double scale_error = 0.01;  // the pages' scale against the layout, up to this either way
};

// What differs between the scan of the blank sample and the scans of the
// pages: the display or the scanner changed between them.
struct ScanChange {
    double brightness = 0.0;  // levels added
    double contrast = 1.0;    // about the gray 128
    double gamma = 1.0;       // applied to gray / 255
    int jpeg = 0;             // re-saved at this quality; 0 not
    bool operator==(const ScanChange&) const = default;
};

// One question of one session: the printed layout and the scanner's setting.
struct Session {
    Layout layout = Layout::plain;
    std::uint32_t seed = 1;
    int width = 800;
    int height = 480;
    bool dust = false;  // specks on every page
    Look look;
    ScanChange change;  // applied to every page drawn; the table draws its sample without it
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
    // The print and the paper as colours.
    QColor print_colour(int level) const;
    QColor paper_colour() const;
};

// Every sparse answer of the tables: "1" and "7" of 12-20 px in two fonts,
// 2 px ticks, short strokes, in black, blue and pencil, on, across and beside.
std::vector<Written> sparse_answers();
// Dots of 4-6 px and dashes of 6-8 px in black and blue, on free paper and
// beside print; with `dust_sized`, instead the dots of 3 px and dashes of 4 px
// on free paper, which weigh no more than the heaviest specks of dust.
std::vector<Written> tiny_answers(bool dust_sized = false);

// A change of scan applied to a gray page (levels, then the JPEG re-save).
cv::Mat changed(const cv::Mat& gray, const ScanChange& change);
// A gray page saved as JPEG at this quality and read back.
cv::Mat jpeg_saved(const cv::Mat& gray, int quality);

}  // namespace printed_pages
