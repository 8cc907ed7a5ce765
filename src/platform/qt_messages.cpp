#include "platform/qt_messages.h"

#include <QLoggingCategory>
#include <QString>

namespace blankwatch {

void keep_qt_notes_from_users()
{
    // "*" covers Qt's default category too, so plain qWarning() notes go as well.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

}  // namespace blankwatch
