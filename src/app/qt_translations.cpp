#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

namespace blankwatch {

bool install_qt_translations(QCoreApplication& app)
{
    const QString app_dir = QCoreApplication::applicationDirPath();
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        app_dir + QStringLiteral("/translations"),
        app_dir,
    };
    // qtbase holds the standard buttons and dialogs; its own file pulls in no others.
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

}  // namespace blankwatch
