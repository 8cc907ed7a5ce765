#include "app/record_saver.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "platform/process.h"
#include "record/zero_record.h"

namespace blankwatch {

QString record_folder_to_offer(const QString& last_used)
{
    // A folder dialog on a missing folder shows nothing and greys out its button.
    if (!last_used.isEmpty() && QFileInfo(last_used).isDir()) {
        return last_used;
    }
    return QDir::homePath();
}

RecordSaver::RecordSaver(ZeroRecord& record, QWidget& window) : QObject(&window), record_(record), window_(window) {}

bool RecordSaver::save()
{
    if (record_.entries().empty()) {
        emit status(QStringLiteral("还没有空白卷记录可以保存。"));
        return false;
    }
    const QString parent = QFileDialog::getExistingDirectory(&window_, QStringLiteral("选择保存空白卷记录的文件夹"),
                                                             record_folder_to_offer(last_folder_));
    if (parent.isEmpty()) {
        return false;
    }
    last_folder_ = parent;
    // Zeros that arrive after this point are not in the files.
    const std::uint64_t held = record_.total_added();
    const RecordSave saved = save_record(record_, parent, QDateTime::currentDateTime());
    if (!saved.complete) {
        const QString text = QStringLiteral("空白卷记录没有完整保存：") + save_failure_text(saved);
        print_error_line(text.toStdString());
        emit status(text);
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(SAVE_FAILED_TITLE),
                                    text + QStringLiteral("\n\n记录仍保留在程序中：请换一个空间足够的文件夹，再点“保存记录…”。"),
                                    QMessageBox::Ok, &window_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return false;
    }
    record_.mark_saved(held);
    emit status({});
    last_saved_ = saved.folder;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("试卷空白监控系统 - 记录已保存"),
                                QStringLiteral("%1 张空白卷的图像和记录表（%2）已保存到：\n%3")
                                    .arg(record_.entries().size())
                                    .arg(QString::fromUtf8(RECORD_CSV_NAME), QDir::toNativeSeparators(saved.folder)),
                                QMessageBox::Ok, &window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return true;
}

bool RecordSaver::may_close()
{
    const std::uint64_t unsaved = record_.unsaved();
    if (unsaved == 0) {
        return true;
    }
    QMessageBox question(QMessageBox::Warning, QString::fromUtf8(CLOSE_QUESTION_TITLE),
                         QStringLiteral("有 %1 张空白卷的记录还没有保存，关闭后就没有了。\n关闭前要保存记录吗？")
                             .arg(static_cast<qulonglong>(unsaved)),
                         QMessageBox::NoButton, &window_);
    QPushButton* save_btn = question.addButton(QStringLiteral("保存记录(&S)…"), QMessageBox::AcceptRole);
    QPushButton* discard_btn = question.addButton(QStringLiteral("不保存，关闭(&N)"), QMessageBox::DestructiveRole);
    QPushButton* cancel_btn = question.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    question.setDefaultButton(save_btn);
    question.setEscapeButton(cancel_btn);
    question.exec();
    if (question.clickedButton() == discard_btn) {
        return true;
    }
    if (question.clickedButton() == save_btn) {
        return save();
    }
    return false;
}

}  // namespace blankwatch
