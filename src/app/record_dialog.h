#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QDialog>
#include <QPixmap>

#include "record/zero_record.h"

class QLabel;
class QListView;

namespace blankwatch {

// The record, newest first; images are decoded when a row comes into view.
class RecordModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RecordModel(const ZeroRecord& record, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ZeroEntry& entry_at(int row) const;

private:
    const ZeroRecord& record_;
    int shown_ = 0;
    mutable QCache<int, QPixmap> pixmaps_{64};  // by entry index, oldest 0
};

// "查看记录": every zero of the run with its image, newest first. Stays open
// beside the control window and follows new zeros.
class RecordDialog : public QDialog {
    Q_OBJECT
public:
    RecordDialog(const ZeroRecord& record, QWidget* parent);

    int shown_entries() const;

private:
    void update_title();
    void update_grid();

    const ZeroRecord& record_;
    RecordModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLabel* empty_label_ = nullptr;
};

// The framed picture of an entry of this region in the list.
QSize record_picture_size(const ScreenRegion& region);

// "空白卷记录（共 N 张）"
QString record_title(std::size_t entries);

}  // namespace blankwatch
