#include "app/qt_messages.h"

#include <QtGlobal>

namespace blankwatch {

namespace {

QtMessageHandler qt_default_handler = nullptr;

void forward_serious_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && qt_default_handler != nullptr) {
        qt_default_handler(type, context, message);
    }
}

}  // namespace

void keep_qt_notes_from_users()
{
    QtMessageHandler previous = qInstallMessageHandler(forward_serious_messages);
    if (previous != forward_serious_messages) {
        qt_default_handler = previous;
    }
}

}  // namespace blankwatch
