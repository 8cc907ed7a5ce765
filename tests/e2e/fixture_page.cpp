// Stands in for a marking application: a page at a fixed place on screen and a
// "0分" button that logs every click it receives with the page on screen when it
// landed.
// Over 400 lines: the stand-in marking application is one program; its swaps, buttons and scans share a window.
//
// Commands on stdin, one a line:
//   blank | written | sparse | stripes   show that page; answers "page <command>"
//   written N | sparse N                 the strokes of session page N
//   tinted N                             a blank page in faint tint N (0 is white)
//   scan N                               blank scan N of one paper stock: grey 241 with
//                                        sensor noise of sigma 1, drawn anew for each N
//   field                                a written page with a focused text field whose
//                                        cursor blinks; "page field"
//   move X Y W H                         move the page; "page move X Y W H"
//   printed on | printed off             from now on every page carries the printed matter of
//                                        one question (number and points, ruled lines, a box),
//                                        a little off from page to page as scans are, with
//                                        scanner noise; "page printed on"
//   question N                           the printed matter of question 17 (ruled lines) or 18
//                                        (fill-in lines and a box, other text); "page question N"
//   darker N                             from now on scans come N grey levels darker, as when the
//                                        scanner's setting changes; "page darker N"
//   zoom P                               from now on pages are shown at P percent, as a browser's
//                                        zoom does; "page zoom P"
//   session MODE KIND...                 run a marking session on the fixture's own clock;
//                                        MODE is plain, placeholder, confirm, reveal or
//                                        flip (400 ms placeholder, 600 ms page), or
//                                        load-white, load-grey, load-spinner, load-preview,
//                                        load-greyed or load-mixed (each page loads for 1-3 s
//                                        behind a white or light grey placeholder, a spinner
//                                        with "加载中…" on white, a blurred or quarter-size
//                                        preview of the coming page, the previous page greyed,
//                                        or these in turn; written pages stay 1.5 s),
//                                        each KIND w (written), s (one short stroke) or
//                                        b (blank); answers "session MODE N" at once
//   quit
// During a session it prints "show I KIND" once page I is fully on screen,
// "load I KIND LOOK MS" once what shows while it loads for MS ms is, and
// "session done" after the last page. The button acts as real ones do, on a
// press and release both on it; a press alone prints "press". Every click prints
//   click X Y page I KIND STAGE
// I is the page being shown or coming (0 outside a session), KIND its kind, STAGE
// one of placeholder (a white page between two), loading (the coming page loads:
// the click scores it, unseen, as web marking systems do), reveal (still being
// drawn), shown, zeroed (after its zero, while the confirmation step holds it) or idle.
// Pages other than placeholders carry a scan's sensor noise (sigma 1 level).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <random>

#include <QApplication>
#include <QImage>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace {

// Notes the screen position of each mouse release on the watched object.
class ReleaseSpot : public QObject {
public:
    QPoint at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Returns once the X server has carried out everything sent so far, the last
// painting included, so that what is announced next is on screen.
void sync_with_server()
{
    QApplication::processEvents();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Colours whose blend with an overlay's tint a test can predict; each stripe
// takes an equal share of the page's width, left to right.
constexpr std::array<QRgb, 4> STRIPES = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 40), qRgb(30, 60, 200)};

// Blank paper as scanners deliver it: white or tinted like recycled paper. Each
// neighbour pair differs by over twenty grey levels, so two blank pages in a row
// are two different frames; a tint of a few levels would be one and the same page.
constexpr std::array<QRgb, 4> TINTS = {qRgb(255, 255, 255), qRgb(238, 232, 214), qRgb(255, 255, 255),
                                       qRgb(222, 230, 242)};

// How long a marker takes over a written page before moving on by hand; how long a
// blank page waits for its zero before the session gives up on it.
constexpr int WRITTEN_MS = 2500;
constexpr int BLANK_WAIT_MS = 6000;
constexpr int CONFIRM_MS = 3000;
constexpr int REVEAL_MS = 400;
constexpr int LOADED_WRITTEN_MS = 1500;

struct Look {
    // blank, written, sparse, stripes, scan, placeholder; while a page loads:
    // loading-white, loading-grey, loading-spinner, preview (of `of`, shrunk by
    // `level`) or greyed (`of` at half contrast, a spinner over it)
    Look(std::string kind_ = "blank", int seed_ = 0, std::string of_kind_ = {}, int of_seed_ = 0, int level_ = 0)
        : kind(std::move(kind_)), seed(seed_), of_kind(std::move(of_kind_)), of_seed(of_seed_), level(level_)
    {
    }
    std::string kind;
    int seed;  // varies strokes and tint from page to page
    std::string of_kind;
    int of_seed;
    int level;
};

// Whether pages carry a printed answer sheet's matter, and which question's.
bool printed_pages = false;
int printed_question = 17;
// How much darker scans come than the paper, in grey levels; the zoom in percent.
int darker_levels = 0;
int zoom_percent = 100;

// The question's printed matter, shifted by up to 1.5 px and turned by up to
// 0.3 degrees as each scan lands a little differently.
void paint_printed(QPainter& painter, const QRect& area, int seed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(area.width() / 2.0 + ((seed * 37) % 7) / 2.0 - 1.5,
                      area.height() / 2.0 + ((seed * 53) % 7) / 2.0 - 1.5);
    painter.rotate(((seed * 13) % 11 - 5) * 0.06);
    painter.translate(-area.width() / 2.0, -area.height() / 2.0);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(20);
    painter.setFont(font);
    if (printed_question == 18) {
        // Another question of the same sheet: its number on the right, fill-in
        // lines of different lengths, and an answer box low on the left.
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QPointF(area.width() - 130, 30), QString::fromUtf8("18.（8分）"));
        painter.drawText(QPointF(20, 62), QString::fromUtf8("(1)"));
        painter.drawText(QPointF(20, 112), QString::fromUtf8("(2)"));
        painter.setPen(QPen(QColor(70, 70, 70), 2));
        painter.drawLine(QPointF(60, 64), QPointF(area.width() * 0.55, 64));
        painter.drawLine(QPointF(60, 114), QPointF(area.width() * 0.8, 114));
        painter.drawRect(QRectF(24, area.height() * 0.55, area.width() * 0.4, area.height() * 0.35));
        painter.restore();
        return;
    }
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.drawRect(QRectF(6, 6, area.width() - 12, area.height() - 12));
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QPointF(16, 32), QString::fromUtf8("17.（12分）"));
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    for (int y = 70; y < area.height() - 12; y += 34) {
        painter.drawLine(QPointF(16, y), QPointF(area.width() - 16, y));
    }
    painter.restore();
}

// Scanner noise of a few grey levels, the same for the same page.
const QImage& scan_noise(const QSize& size, int seed)
{
    static QImage noise[4];
    QImage& image = noise[static_cast<std::size_t>(seed) % 4];
    if (image.size() != size) {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        std::uint32_t state = 12345u + static_cast<std::uint32_t>(seed % 4) * 7919u;
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                const int alpha = static_cast<int>((state >> 24) % 10);
                row[x] = (state >> 8) & 1 ? qPremultiply(qRgba(0, 0, 0, alpha)) : qPremultiply(qRgba(255, 255, 255, alpha));
            }
        }
    }
    return image;
}

QRgb tint_of(const Look& look)
{
    return look.kind == "blank" ? TINTS[static_cast<std::size_t>(look.seed) % TINTS.size()] : qRgb(255, 255, 255);
}

// A pen stroke that wanders like a handwritten word: small letters, now and then
// a tall loop or a descender.
void write_word(QPainter& painter, double x, double y, double length, int seed)
{
    QPainterPath path;
    path.moveTo(x, y);
    int letter = seed;
    for (double at = x; at < x + length; at += 12, ++letter) {
        const int wobble = (letter * 7) % 5;
        switch (letter % 7) {
        case 2:
            path.cubicTo(at + 2, y - 34, at + 12, y - 30, at + 12, y);
            break;
        case 5:
            path.cubicTo(at + 10, y + 20, at, y + 24, at + 12, y);
            break;
        default:
            path.cubicTo(at + 3, y - 12 - wobble, at + 8, y + 6, at + 12, y - wobble);
        }
    }
    painter.drawPath(path);
}

void draw_look(QPainter& painter, const QRect& area, const Look& look)
{
    if (look.kind == "scan") {
        QImage scan(area.size(), QImage::Format_RGB32);
        std::mt19937 random(static_cast<unsigned>(look.seed) * 7919U + 1U);
        std::normal_distribution<double> noise(241.0, 1.0);
        for (int y = 0; y < scan.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(scan.scanLine(y));
            for (int x = 0; x < scan.width(); ++x) {
                const int v = std::clamp(static_cast<int>(std::lround(noise(random))), 0, 255);
                row[x] = qRgb(v, v, v);
            }
        }
        painter.drawImage(area.topLeft(), scan);
        return;
    }
    painter.fillRect(area, QColor(tint_of(look)));
    if (look.kind == "stripes") {
        const int count = static_cast<int>(STRIPES.size());
        for (int i = 0; i < count; ++i) {
            const int left = area.width() * i / count;
            const int right = area.width() * (i + 1) / count;
            painter.fillRect(left, 0, right - left, area.height(), QColor(STRIPES[static_cast<std::size_t>(i)]));
        }
        return;
    }
    const bool printed = printed_pages && look.kind != "placeholder";
    // The zoom enlarges everything from the page's top left corner, as a browser does.
    painter.save();
    painter.scale(zoom_percent / 100.0, zoom_percent / 100.0);
    if (printed) {
        paint_printed(painter, area, look.seed);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 60), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int w = area.width();
    const int h = area.height();
    if (look.kind == "written" && look.seed == 0) {
        // Five full lines of strokes: a page that is marked by any measure.
        for (int line = 0; line < 5; ++line) {
            QPainterPath path;
            const int y = 40 + line * 45;
            path.moveTo(30, y);
            for (int x = 30; x < w - 40; x += 18) {
                path.cubicTo(x + 4, y - 18, x + 10, y + 14, x + 18, y - ((x / 18) % 3) * 5);
            }
            painter.drawPath(path);
        }
    } else if (look.kind == "written") {
        // Lines of words of varying length, as an answer is written; the seed varies
        // where the answer ends.
        const int lines = 2 + look.seed % 4;
        for (int line = 0; line < lines; ++line) {
            double x = 30 + (look.seed * 11 + line * 17) % 30;
            const double y = 40 + line * 45 + (look.seed % 4) * 6;
            if (y > h - 20) {
                break;
            }
            const double end = line + 1 == lines ? w * (0.4 + 0.1 * (look.seed % 5)) : w - 60;
            while (x < end) {
                const double length = 30 + (look.seed * 13 + static_cast<int>(x)) % 70;
                write_word(painter, x, y, std::min(length, w - 40 - x), look.seed + line);
                x += length + 16;
            }
        }
    } else if (look.kind == "sparse") {
        // A single short stroke low on the page, where a top-down reveal reaches it last.
        const double x = 40 + (look.seed * 53) % std::max(1, w - 120);
        const double y = h * 0.75 + (look.seed * 7) % std::max(1, h / 8);
        write_word(painter, x, y, 28, look.seed);
    }
    painter.restore();
    if (printed) {
        painter.drawImage(area.topLeft(), scan_noise(area.size(), look.seed));
    }
    if (darker_levels > 0 && look.kind != "placeholder") {
        // Black at this opacity takes about N levels off white paper, less off the print.
        painter.fillRect(area, QColor(0, 0, 0, darker_levels));
    }
}

// A scanner's sensor noise, the same for the same page: sigma of one level,
// equal in the three channels.
void add_sensor_noise(QImage& image, int seed)
{
    std::mt19937 random(static_cast<unsigned>(seed) * 2654435761U + 97U);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(std::lround(noise(random)));
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
}

// A loading indicator: a ring with its moving arc, "加载中…" below.
void draw_spinner(QPainter& painter, const QRect& area)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(area.width() / 2.0, area.height() / 2.0 - 12);
    painter.setPen(QPen(QColor(225, 225, 225), 3));
    painter.drawEllipse(centre, 16, 16);
    painter.setPen(QPen(QColor(24, 144, 255), 3));
    painter.drawArc(QRectF(centre.x() - 16, centre.y() - 16, 32, 32), 90 * 16, 90 * 16);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(153, 153, 153));
    painter.drawText(QRectF(0, centre.y() + 22, area.width(), 20), Qt::AlignHCenter, QString::fromUtf8("加载中…"));
    painter.restore();
}

QImage render_look(const QSize& size, const Look& look);

QImage render_uncached(const QSize& size, const Look& look)
{
    QImage image(size, QImage::Format_RGB32);
    const QRect area(QPoint(0, 0), size);
    if (look.kind == "preview" || look.kind == "greyed") {
        const QImage page = render_look(size, Look{look.of_kind, look.of_seed});
        if (look.kind == "preview") {
            // What a browser shows of a small image drawn large: smooth and soft.
            const int factor = std::max(2, look.level);
            image = page.scaled(std::max(1, size.width() / factor), std::max(1, size.height() / factor),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
            return image;
        }
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, page);
        painter.setOpacity(1.0);
        draw_spinner(painter, area);
        return image;
    }
    QPainter painter(&image);
    if (look.kind == "loading-white" || look.kind == "loading-grey" || look.kind == "loading-spinner") {
        painter.fillRect(area, look.kind == "loading-grey" ? QColor(242, 242, 242) : QColor(255, 255, 255));
        if (look.kind == "loading-spinner") {
            draw_spinner(painter, area);
        }
        return image;
    }
    draw_look(painter, area, look);
    painter.end();
    if (look.kind == "blank" || look.kind == "written" || look.kind == "sparse") {
        if (!printed_pages) {
            add_sensor_noise(image, look.seed * 31 + static_cast<int>(look.kind.size()));
        }
    }
    return image;
}

// Each page is drawn once for what it shows and how (print, question, darkening,
// zoom): a repaint shows exactly the same pixels.
QImage render_look(const QSize& size, const Look& look)
{
    static std::vector<std::pair<std::string, QImage>> cache;
    std::ostringstream key;
    key << look.kind << ' ' << look.seed << ' ' << look.of_kind << ' ' << look.of_seed << ' ' << look.level << ' '
        << printed_pages << ' ' << printed_question << ' ' << darker_levels << ' ' << zoom_percent << ' '
        << size.width() << 'x' << size.height();
    for (const auto& [name, image] : cache) {
        if (name == key.str()) {
            return image;
        }
    }
    QImage image = render_uncached(size, look);
    if (cache.size() >= 12) {
        cache.erase(cache.begin());
    }
    cache.emplace_back(key.str(), image);
    return image;
}

void paint_look(QPainter& painter, const QRect& area, const Look& look)
{
    painter.drawImage(area.topLeft(), render_look(area.size(), look));
}

class Page : public QWidget {
public:
    Look look;
    Look previous;
    // Share of the height, from the top, that already shows `look`; the rest still
    // shows `previous`.
    double revealed = 1.0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int edge = static_cast<int>(revealed * height());
        if (edge < height()) {
            painter.save();
            painter.setClipRect(0, edge, width(), height() - edge);
            paint_look(painter, rect(), previous);
            painter.restore();
        }
        painter.setClipRect(0, 0, width(), edge);
        paint_look(painter, rect(), look);
    }
};

// Runs pages one after another, as a web marking system serves them.
class Session {
public:
    explicit Session(Page& page) : page_(page)
    {
        clock_.setSingleShot(true);
        QObject::connect(&clock_, &QTimer::timeout, [this] { on_clock(); });
        reveal_step_.setInterval(10);
        QObject::connect(&reveal_step_, &QTimer::timeout, [this] { on_reveal_step(); });
    }

    void start(const std::string& mode, const std::vector<std::string>& kinds)
    {
        mode_ = mode;
        kinds_.clear();
        for (const std::string& letter : kinds) {
            kinds_.push_back(letter == "w" ? "written" : letter == "s" ? "sparse" : "blank");
        }
        index_ = 0;
        blank_seen_ = 0;
        next_page();
    }

    // The page a click lands on, and what happens to the session because of it.
    std::string on_click()
    {
        // While the next page loads, its score form is already up: the click scores it.
        std::ostringstream where;
        where << "page " << index_ << " " << (index_ > 0 ? kinds_[index_ - 1] : page_.look.kind) << " " << stage_;
        if (stage_ == "shown" || stage_ == "reveal") {
            // The page got its zero: the system moves on by itself.
            reveal_step_.stop();
            if (mode_ == "confirm") {
                stage_ = "zeroed";
                clock_.start(CONFIRM_MS);
            } else {
                next_page();
            }
        }
        return where.str();
    }

private:
    void next_page()
    {
        clock_.stop();
        reveal_step_.stop();
        ++index_;
        if (index_ > static_cast<int>(kinds_.size())) {
            // Back to work by hand: a written page that nothing should zero.
            index_ = 0;
            stage_ = "idle";
            show(Look{"written", 99});
            say("session done");
            return;
        }
        if (mode_ == "placeholder" || mode_ == "flip") {
            stage_ = "placeholder";
            show(Look{"placeholder", 0});
            // 300 to 700 ms, different from page to page; 400 ms when flipping.
            clock_.start(mode_ == "flip" ? 400 : 300 + (index_ * 173) % 401);
            return;
        }
        if (mode_.rfind("load-", 0) == 0) {
            stage_ = "loading";
            const Look loading = loading_look();
            show(loading);
            sync_with_server();
            // 1 to 3 s, different from page to page.
            const int ms = 1000 + (index_ * 797) % 2001;
            say("load " + std::to_string(index_) + " " + kinds_[index_ - 1] + " " + loading.kind + " " +
                std::to_string(ms));
            clock_.start(ms);
            return;
        }
        present();
    }

    // What shows while page index_ loads.
    Look loading_look() const
    {
        static const char* const kinds[] = {"white", "grey", "spinner", "preview", "greyed"};
        std::string kind = mode_.substr(5);
        if (kind == "mixed") {
            kind = kinds[static_cast<std::size_t>(index_ - 1) % 5];
        }
        if (kind == "preview") {
            // Shrunk 2 to 6 times, 4 every other page.
            static const int factors[] = {4, 2, 4, 3, 4, 6};
            return Look{"preview", 0, kinds_[index_ - 1], seed_of(index_), factors[index_ % 6]};
        }
        if (kind == "greyed") {
            return Look{"greyed", 0, page_.look.kind, page_.look.seed};
        }
        return Look{"loading-" + kind, 0};
    }

    // The seed of session page `index`: blank pages take tints in turn.
    int seed_of(int index) const
    {
        if (kinds_[index - 1] != "blank") {
            return index;
        }
        int blanks = 0;
        for (int i = 0; i < index; ++i) {
            blanks += kinds_[i] == "blank" ? 1 : 0;
        }
        return blanks;
    }

    void present()
    {
        Look look{kinds_[index_ - 1], index_};
        if (look.kind == "blank") {
            // Two blank pages in a row never share a tint.
            look.seed = ++blank_seen_;
        }
        if (mode_ == "reveal") {
            // The old page is cleared at once; the new one fills in as it loads.
            stage_ = "reveal";
            page_.previous = Look{"placeholder", 0};
            page_.look = look;
            page_.revealed = 0.0;
            revealing_.start();
            reveal_step_.start();
            on_reveal_step();
            return;
        }
        show(look);
        shown();
    }

    void on_reveal_step()
    {
        page_.revealed = std::min(1.0, static_cast<double>(revealing_.elapsed()) / REVEAL_MS);
        page_.repaint();
        if (page_.revealed >= 1.0) {
            reveal_step_.stop();
            shown();
        }
    }

    void shown()
    {
        stage_ = "shown";
        sync_with_server();
        say("show " + std::to_string(index_) + " " + kinds_[index_ - 1]);
        // Flipping: a new page every second, placeholder included.
        const int written_ms = mode_.rfind("load-", 0) == 0 ? LOADED_WRITTEN_MS : WRITTEN_MS;
        clock_.start(mode_ == "flip" ? 600 : kinds_[index_ - 1] == "blank" ? BLANK_WAIT_MS : written_ms);
    }

    void on_clock()
    {
        if (stage_ == "placeholder" || stage_ == "loading") {
            present();
        } else {
            next_page();
        }
    }

    void show(const Look& look)
    {
        page_.look = look;
        page_.revealed = 1.0;
        page_.repaint();
    }

    static void say(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    Page& page_;
    QTimer clock_;
    QTimer reveal_step_;
    QElapsedTimer revealing_;
    std::string mode_;
    std::vector<std::string> kinds_;
    int index_ = 0;
    int blank_seen_ = 0;
    std::string stage_ = "idle";
};

int number(char** argv, int i) { return std::stoi(argv[i]); }

}  // namespace

// Over 80 lines: the stand-in's options and windows, wired in one place.
int main(int argc, char** argv)
{
    bool managed = false;
    bool inside = false;
    for (int i = 9; i < argc; ++i) {
        managed = managed || std::string(argv[i]) == "managed";
        inside = inside || std::string(argv[i]) == "inside";
    }
    if (argc < 9 || argc - 9 != int(managed) + int(inside)) {
        std::fprintf(stderr, "usage: fixture_page PAGE_X PAGE_Y PAGE_W PAGE_H BUTTON_X BUTTON_Y BUTTON_W BUTTON_H "
                             "[managed] [inside]\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Windows that bypass the window manager land exactly where asked but stay above
    // every managed window, overlays included; "managed" ones stack as an
    // application's windows do.
    Qt::WindowFlags placed = Qt::Window | Qt::FramelessWindowHint;
    if (!managed) {
        placed |= Qt::X11BypassWindowManagerHint;
    }

    Page page;
    page.setWindowFlags(placed);
    page.setGeometry(number(argv, 1), number(argv, 2), number(argv, 3), number(argv, 4));
    page.show();

    // A score box such as marking systems put on the page; its cursor blinks while
    // it has the focus.
    QLineEdit field(&page);
    field.setGeometry(20, 20, 120, 28);
    field.hide();

    Session session(page);

    // "inside": the button is part of the page's window, as in an application whose
    // window fills the screen; its place is then taken from the page's corner.
    QPushButton button(QStringLiteral("0分"));
    if (inside) {
        button.setParent(&page);
        // As a browser's button: a click gives it no focus ring, the keyboard does.
        button.setFocusPolicy(Qt::TabFocus);
        button.setGeometry(number(argv, 5) - page.x(), number(argv, 6) - page.y(), number(argv, 7), number(argv, 8));
    } else {
        button.setWindowFlags(placed);
        button.setGeometry(number(argv, 5), number(argv, 6), number(argv, 7), number(argv, 8));
    }
    QObject::connect(&button, &QPushButton::pressed, [] {
        std::printf("press\n");
        std::fflush(stdout);
    });
    // Where the release that made the click happened: by the time the click is
    // handled the pointer may have moved on (the watch puts it back at once).
    ReleaseSpot released;
    button.installEventFilter(&released);
    QObject::connect(&button, &QPushButton::clicked, [&] {
        const QPoint at = released.at;
        const std::string where = session.on_click();
        std::printf("click %d %d %s\n", at.x(), at.y(), where.c_str());
        std::fflush(stdout);
    });
    button.show();

    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        std::string command;
        if (!std::getline(std::cin, command) || command == "quit") {
            QApplication::quit();
            return;
        }
        std::istringstream words(command);
        std::string verb;
        words >> verb;
        if (verb == "session") {
            std::string mode;
            words >> mode;
            std::vector<std::string> kinds;
            for (std::string kind; words >> kind;) {
                kinds.push_back(kind);
            }
            std::printf("session %s %zu\n", mode.c_str(), kinds.size());
            std::fflush(stdout);
            session.start(mode, kinds);
            return;
        }
        field.hide();
        if (verb == "move") {
            int x = 0, y = 0, w = 0, h = 0;
            words >> x >> y >> w >> h;
            page.setGeometry(x, y, w, h);
        } else if (verb == "movebutton") {
            int x = 0, y = 0, w = 0, h = 0;
            words >> x >> y >> w >> h;
            button.setGeometry(x, y, w, h);
            button.repaint();
        } else if (verb == "printed") {
            std::string mode;
            words >> mode;
            printed_pages = mode == "on";
        } else if (verb == "question") {
            words >> printed_question;
        } else if (verb == "darker") {
            words >> darker_levels;
        } else if (verb == "zoom") {
            words >> zoom_percent;
        } else if (verb == "field" || verb == "blankfield") {
            page.look = verb == "field" ? Look{"written", 1} : Look{"scan", 99};
            field.show();
            page.activateWindow();
            field.setFocus();
        } else {
            int seed = 0;
            words >> seed;
            page.look = Look{verb == "tinted" ? "blank" : verb, seed};
        }
        page.revealed = 1.0;
        page.repaint();
        // Acknowledge once the new page is on screen.
        sync_with_server();
        std::printf("page %s\n", command.c_str());
        std::fflush(stdout);
    });

    // Ready once both windows are mapped and painted.
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (!page.windowHandle()->isExposed() || (button.isWindow() && !button.windowHandle()->isExposed())) {
            return;
        }
        exposed.stop();
        page.repaint();
        button.repaint();
        sync_with_server();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    exposed.start(10);
    return QApplication::exec();
}
