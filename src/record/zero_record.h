#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include "platform/screen_types.h"
#include "watch/gray_frame.h"

namespace blankwatch {

// A judged frame made small on the worker thread: gray, rows without padding.
struct Thumbnail {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// Large enough to recognise a page in the record, small enough to keep many.
inline constexpr int THUMBNAIL_LONG_SIDE = 480;
// The record's memory for one run, and how many zeros it always holds whole.
inline constexpr std::size_t RECORD_BUDGET = 30u * 1024u * 1024u;
inline constexpr std::size_t RECORD_MIN_ENTRIES = 2000;

// Area-averaged to at most `long_side` pixels on its longer side; never enlarged.
Thumbnail make_thumbnail(const GrayFrame& frame, int long_side = THUMBNAIL_LONG_SIDE);
QImage thumbnail_image(const Thumbnail& thumbnail);

// One zero: when, which page of which Start, where the watch looked and
// clicked, and what it saw.
struct ZeroEntry {
    int run = 0;     // the how-manieth Start of this program run
    int number = 0;  // the count after this zero
    QDateTime time;
    ScreenRegion region;
    std::optional<ScreenPoint> point;  // none when no zero point was set
    QByteArray png;                    // empty once let go to keep the bound
    // Which blank sample judged the page: a question's name, or empty when the
    // page was judged without one.
    QString sample;
};

// The record's word for the sample that judged a zero.
QString record_sample_text(const ZeroEntry& entry);

// What one entry may cost at most, so that RECORD_MIN_ENTRIES fit in the budget.
std::size_t entry_limit(std::size_t budget = RECORD_BUDGET);
// Bytes an entry costs besides its image.
std::size_t entry_overhead();

// PNG of the thumbnail within `limit` bytes: made smaller until it fits.
QByteArray encode_thumbnail(const Thumbnail& thumbnail, std::size_t limit);

// Every zero of the run, oldest first, in bounded memory: each image is kept
// within entry_limit(), and past the budget the oldest images are let go
// (their entries stay).
class ZeroRecord : public QObject {
    Q_OBJECT
public:
    explicit ZeroRecord(std::size_t budget = RECORD_BUDGET, QObject* parent = nullptr);

    void add(ZeroEntry entry, const Thumbnail& thumbnail);
    const std::deque<ZeroEntry>& entries() const { return entries_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }

    // Zeros added since the record was last saved whole: what closing would lose.
    std::uint64_t unsaved() const { return added_ - saved_; }
    // Every zero added so far, counted on past the bound.
    std::uint64_t total_added() const { return added_; }
    // A save that held the first `added` zeros succeeded.
    void mark_saved(std::uint64_t added) { saved_ = std::max(saved_, std::min(added, added_)); }

signals:
    // A new entry, now the newest.
    void added();
    // Images of old entries were let go.
    void images_dropped();

private:
    std::size_t budget_;
    std::deque<ZeroEntry> entries_;
    std::size_t bytes_ = 0;
    std::size_t oldest_with_image_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t saved_ = 0;
};

// "2026-12-25 13:04:11"
QString record_time_text(const QDateTime& time);
// The file name of an entry's image in a saved record.
QString record_image_name(const ZeroEntry& entry);
// The CSV of a saved record, UTF-8 with a byte-order mark so that Excel reads
// the Chinese headings right; one row per entry, oldest first.
QByteArray record_csv(const ZeroRecord& record);
inline constexpr const char* RECORD_CSV_NAME = "空白卷记录.csv";

// What a save wrote. A complete save is a folder of its own; an incomplete one
// leaves what it wrote in a folder whose name says it is unfinished, or nothing.
struct RecordSave {
    bool complete = false;
    QString folder;           // the saved folder, the unfinished one, or empty
    int written = 0;          // files written whole
    QStringList not_written;  // files not written, in the order they were due
    QString failure;          // why not, in Chinese; empty when complete
};

// The folder name of a save under way, and of one that failed part way.
inline constexpr const char* UNFINISHED_SUFFIX = "_未完成";

// Writes the record into a new folder inside `parent` (never over an earlier
// one): one PNG per entry with an image, then the CSV. Every file is checked
// down to the disk; the folder gets its final name only once all are there.
RecordSave save_record(const ZeroRecord& record, const QString& parent, const QDateTime& now);
// The teacher's account of a failed save: why, which files are missing, how
// many were written and where they are.
QString save_failure_text(const RecordSave& save);

}  // namespace blankwatch
