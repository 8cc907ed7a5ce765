#include "app/record_dialog.h"

#include <algorithm>

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace blankwatch {

namespace {

// Large enough to recognise a page: a thumbnail at most this tall in the list.
constexpr int ICON_HEIGHT = 360;
constexpr int ICON_WIDTH = 300;

}  // namespace

QSize record_picture_size(const ScreenRegion& region)
{
    if (region.width <= 0 || region.height <= 0) {
        return {ICON_WIDTH, ICON_HEIGHT};
    }
    // The thumbnail has the region's shape; it is shown no larger than the region.
    const QSize shown = QSize(region.width, region.height).boundedTo(QSize(ICON_WIDTH - 2, ICON_HEIGHT - 2));
    const QSize fitted = QSize(region.width, region.height).scaled(shown, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1)) + QSize(2, 2);
}

QString record_title(std::size_t entries)
{
    return QStringLiteral("空白卷记录（共 %1 张）").arg(static_cast<qulonglong>(entries));
}

RecordModel::RecordModel(const ZeroRecord& record, QObject* parent)
    : QAbstractListModel(parent), record_(record), shown_(static_cast<int>(record.entries().size()))
{
    connect(&record, &ZeroRecord::added, this, [this] {
        const int size = static_cast<int>(record_.entries().size());
        if (size > shown_) {
            // Newest first: the new entry is row 0.
            beginInsertRows({}, 0, size - shown_ - 1);
            shown_ = size;
            pixmaps_.clear();
            endInsertRows();
        } else {
            // The oldest entries went to keep the bound.
            beginResetModel();
            shown_ = size;
            pixmaps_.clear();
            endResetModel();
        }
    });
    connect(&record, &ZeroRecord::images_dropped, this, [this] {
        pixmaps_.clear();
        if (shown_ > 0) {
            emit dataChanged(index(0), index(shown_ - 1), {Qt::DecorationRole});
        }
    });
}

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

const ZeroEntry& RecordModel::entry_at(int row) const
{
    return record_.entries()[static_cast<std::size_t>(shown_ - 1 - row)];
}

QVariant RecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_) {
        return {};
    }
    const ZeroEntry& entry = entry_at(index.row());
    const int key = shown_ - 1 - index.row();
    switch (role) {
    case Qt::DisplayRole: {
        QString text = QStringLiteral("第 %1 张　%2").arg(entry.number).arg(record_time_text(entry.time));
        if (entry.run > 1) {
            text = QStringLiteral("第 %1 次监控　").arg(entry.run) + text;
        }
        text += QStringLiteral("\n空白样本: ") + record_sample_text(entry);
        if (!entry.point) {
            text += QStringLiteral("\n（没有设置0分位置，没有点击）");
        }
        if (entry.png.isEmpty()) {
            text += QStringLiteral("\n（图像已释放，记录太多）");
        }
        return text;
    }
    case Qt::DecorationRole: {
        if (entry.png.isEmpty()) {
            return {};
        }
        if (QPixmap* cached = pixmaps_.object(key)) {
            return *cached;
        }
        QPixmap image;
        image.loadFromData(entry.png, "PNG");
        // Every picture of a region at one size, smoothly scaled: a busy page's
        // image was kept smaller.
        const QSize shown = record_picture_size(entry.region) - QSize(2, 2);
        if (!image.isNull() && image.size() != shown) {
            image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // Framed, so that a white page stands out from the list's background.
        QPixmap pixmap(image.width() + 2, image.height() + 2);
        pixmap.fill(QColor(0x60, 0x60, 0x60));
        {
            QPainter painter(&pixmap);
            painter.drawPixmap(1, 1, image);
        }
        pixmaps_.insert(key, new QPixmap(pixmap));
        return pixmap;
    }
    case Qt::ToolTipRole:
        return QStringLiteral("区域 %1，0分位置 %2")
            .arg(QString::fromStdString(to_string(entry.region)),
                 entry.point ? QString::fromStdString(to_string(*entry.point)) : QStringLiteral("未设置"));
    default:
        return {};
    }
}

RecordDialog::RecordDialog(const ZeroRecord& record, QWidget* parent)
    : QDialog(parent), record_(record)
{
    setObjectName(QStringLiteral("RecordDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    empty_label_ = new QLabel(QStringLiteral("还没有空白卷。每判定一张空白卷并给出0分，这里就多一条记录。"));
    empty_label_->setWordWrap(true);
    layout->addWidget(empty_label_);
    model_ = new RecordModel(record, this);
    list_ = new QListView;
    list_->setModel(model_);
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setUniformItemSizes(true);
    list_->setWordWrap(true);
    list_->setSpacing(6);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    QPalette colours = list_->palette();
    colours.setColor(QPalette::Base, QColor(0xdd, 0xdd, 0xdd));
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::HighlightedText, Qt::black);
    colours.setColor(QPalette::Highlight, QColor(0xdd, 0xdd, 0xdd));
    list_->setPalette(colours);
    layout->addWidget(list_);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &RecordDialog::update_title);
    connect(model_, &QAbstractItemModel::modelReset, this, &RecordDialog::update_title);
    update_title();
    const QSize cell = list_->gridSize();
    resize(2 * cell.width() + 60, cell.height() + 120);
}

int RecordDialog::shown_entries() const { return model_->rowCount(); }

void RecordDialog::update_title()
{
    setWindowTitle(record_title(record_.entries().size()));
    empty_label_->setVisible(record_.entries().empty());
    update_grid();
}

void RecordDialog::update_grid()
{
    // Cells as large as the largest picture and its lines of text: a fixed tall
    // cell leaves wide regions' pictures in large gaps.
    QSize picture(ICON_WIDTH / 2, 40);
    for (const ZeroEntry& entry : record_.entries()) {
        picture = picture.expandedTo(record_picture_size(entry.region));
    }
    // Up to three lines below it: the number and time, no point, no image.
    const QFontMetrics metrics = list_->fontMetrics();
    const int text_width = metrics.horizontalAdvance(QStringLiteral("第 0000 张　0000-00-00 00:00:00"));
    const QSize cell(std::max(picture.width(), text_width) + 16, picture.height() + 3 * metrics.lineSpacing() + 16);
    if (list_->gridSize() != cell) {
        list_->setIconSize(picture);
        list_->setGridSize(cell);
    }
}

}  // namespace blankwatch
