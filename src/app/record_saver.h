#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace blankwatch {

class ZeroRecord;

// The folder the save dialog opens on: the last one used while it still exists,
// else the home folder, never one that isn't there.
QString record_folder_to_offer(const QString& last_used);

// "保存记录…" and the question before the program ends with zeros unsaved.
class RecordSaver : public QObject {
    Q_OBJECT
public:
    RecordSaver(ZeroRecord& record, QWidget& window);

    // Asks for a folder and saves into it; the teacher is told either way. True
    // once the record is saved whole.
    bool save();
    // Before the program ends: true when nothing would be lost, the teacher
    // saved, or chose to close without saving.
    bool may_close();
    // The folder of the last whole save, for this run.
    const QString& last_saved() const { return last_saved_; }

signals:
    // For the status line: why a save failed, or empty once one succeeds.
    void status(const QString& text);

private:
    ZeroRecord& record_;
    QWidget& window_;
    QString last_folder_;  // picked last, whatever came of it
    QString last_saved_;
};

inline constexpr const char* CLOSE_QUESTION_TITLE = "试卷空白监控系统 - 记录还没有保存";
inline constexpr const char* SAVE_FAILED_TITLE = "试卷空白监控系统 - 记录没有保存";

}  // namespace blankwatch
