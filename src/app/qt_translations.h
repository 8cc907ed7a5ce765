#pragma once

class QCoreApplication;

namespace blankwatch {

// Qt's own texts (the standard buttons of message boxes, the file dialog) in
// Simplified Chinese, whatever the system's language: every other text of the
// program is Chinese too. Looks in Qt's translations folder, then in a
// "translations" folder beside the executable and in the executable's own folder
// (a Windows folder laid out by hand). Returns false when no translation was
// found; the program then runs with Qt's English texts.
bool install_qt_translations(QCoreApplication& app);

}  // namespace blankwatch
