// Stands in for a marking application: a page at a fixed place on screen and a
// "0分" button that logs every click it receives. Commands on stdin switch the page.
#include <cstdio>
#include <iostream>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>

namespace {

class Page : public QWidget {
public:
    bool written = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!written) {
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
    if (argc != 9) {
        std::fprintf(stderr, "usage: fixture_page PAGE_X PAGE_Y PAGE_W PAGE_H BUTTON_X BUTTON_Y BUTTON_W BUTTON_H\n");
        return 2;
    }
    QApplication app(argc, argv);
    const Qt::WindowFlags placed = Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;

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
        page.written = (command == "written");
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
