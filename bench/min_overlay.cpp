// The floor for the start-up bench: the least a Qt program does to put a
// frameless, stay-on-top, translucent full-screen window on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowOpacity(0.3);
    window.setWindowTitle(QStringLiteral("框选试卷区域"));
    window.showFullScreen();
    return QApplication::exec();
}
