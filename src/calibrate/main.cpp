#include <QCoreApplication>
#include <QStringList>

#include "calibrate/calibrate_command.h"
#include "platform/qt_messages.h"

int main(int argc, char** argv)
{
    blankwatch::keep_qt_notes_from_users();
    // No display is needed: images are read from files only.
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return blankwatch::run_calibrate(arguments);
}
