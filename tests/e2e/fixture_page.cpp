// Stands in for a marking application: a page at a fixed place on screen and a
// "0分" button that logs every click it receives. Commands on stdin switch the page
// ("blank", "written", "stripes"), move it ("move X Y W H") or end the run ("quit").
#include <array>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

namespace {

// Colours whose blend with an overlay's tint a test can predict; each stripe
// takes an equal share of the page's width, left to right.
constexpr std::array<QRgb, 4> STRIPES = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 40, 40), qRgb(30, 60, 200)};

class Page : public QWidget {
public:
    std::string shown = "blank";

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (shown == "stripes") {
            const int count = static_cast<int>(STRIPES.size());
            for (int i = 0; i < count; ++i) {
                const int left = width() * i / count;
                const int right = width() * (i + 1) / count;
                painter.fillRect(left, 0, right - left, height(), QColor(STRIPES[static_cast<std::size_t>(i)]));
            }
            return;
        }
        if (shown != "written") {
            return;
        }
        // A few lines of handwriting-like strokes.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(20, 20, 60), 3, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 5; ++line) {
            QPainterPath path;
            const int y = 40 + line * 45;
            path.moveTo(30, y);
            for (int x = 30; x < width() - 40; x += 18) {
                path.cubicTo(x + 4, y - 18, x + 10, y + 14, x + 18, y - ((x / 18) % 3) * 5);
            }
            painter.drawPath(path);
        }
    }
};

int number(char** argv, int i) { return std::stoi(argv[i]); }

}  // namespace

int main(int argc, char** argv)
{
    const bool managed = argc == 10 && std::string(argv[9]) == "managed";
    if (argc != 9 && !managed) {
        std::fprintf(stderr,
                     "usage: fixture_page PAGE_X PAGE_Y PAGE_W PAGE_H BUTTON_X BUTTON_Y BUTTON_W BUTTON_H [managed]\n");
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

    QPushButton button(QStringLiteral("0分"));
    button.setWindowFlags(placed);
    button.setGeometry(number(argv, 5), number(argv, 6), number(argv, 7), number(argv, 8));
    QObject::connect(&button, &QPushButton::pressed, [] {
        const QPoint at = QCursor::pos();
        std::printf("click %d %d\n", at.x(), at.y());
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
        if (verb == "move") {
            int x = 0, y = 0, w = 0, h = 0;
            words >> x >> y >> w >> h;
            page.setGeometry(x, y, w, h);
        } else {
            page.shown = command;
        }
        page.update();
        // Acknowledge once the new page is on screen.
        QApplication::processEvents();
        std::printf("page %s\n", command.c_str());
        std::fflush(stdout);
    });

    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
