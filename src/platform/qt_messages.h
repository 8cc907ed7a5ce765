#pragma once

namespace blankwatch {

// Qt and the image libraries print their own debug notes and warnings in English
// (for example "QStandardPaths: XDG_RUNTIME_DIR not set"). They are meant for
// developers, not for the marker; drop them. Critical and fatal messages still
// show, and QT_LOGGING_RULES still brings the notes back for a developer.
void keep_qt_notes_from_users();

}  // namespace blankwatch
