#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <opencv2/core/mat.hpp>

namespace blankwatch {

// The blank samples of the questions a teacher marks, kept across runs in a
// folder beside the settings file: one file a question, holding its blank pages
// as gray PNG (exactly the pixels the decision compares with), the region's size
// and the display scale they were taken at, the question's name and when each
// page was added. A sample belongs to one region, one zoom and one question:
// printed matter seen through another frame or another scale lies elsewhere.

// How many blank pages one question keeps at most.
inline constexpr int MOST_SAMPLE_IMAGES = 5;
// The folder's name, beside the settings file.
inline constexpr const char* SAMPLE_FOLDER_NAME = "samples";
// Scales closer than this are the same: both are read from the screen's ratio.
inline constexpr double SAMPLE_SCALE_TOLERANCE = 0.005;
// The longest name a question may have, in characters.
inline constexpr int MOST_QUESTION_NAME = 40;

// One blank page: CV_8UC1 with its own pixels, and when it was taken.
struct SampleImage {
    cv::Mat gray;
    QDateTime added;
};

// Where a set of samples was taken: the region's size in physical pixels and
// the display scale of the screen that showed it.
struct SampleFrame {
    QSize size;
    double scale = 1.0;
};

struct SavedQuestion {
    QString name;
    SampleFrame frame;
    std::vector<SampleImage> images;  // 1 to MOST_SAMPLE_IMAGES, each of frame.size
    QString file;                     // its file in the folder, when read from one
};

// A library file that was not read, and why, in Chinese.
struct SkippedFile {
    QString file;
    QString reason;
};

struct LibraryContents {
    std::vector<SavedQuestion> questions;  // by name
    std::vector<SkippedFile> skipped;
};

// A save or delete that failed; the message is Chinese.
class SampleLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of one question's file, and back. decode_question throws
// SampleLibraryError saying what is wrong with the bytes.
QByteArray encode_question(const SavedQuestion& question);
SavedQuestion decode_question(const QByteArray& bytes);

// Why a question's name can't be used, or nothing.
std::optional<QString> question_name_refusal(const QString& name);

// Why the samples can't judge a region of `current`, or nothing: another size
// of region or another display scale.
std::optional<QString> frame_refusal(const SampleFrame& saved, const SampleFrame& current);

class SampleLibrary {
public:
    explicit SampleLibrary(QString folder);

    const QString& folder() const { return folder_; }

    // Every question the folder holds; a damaged or foreign file is skipped and
    // named. A missing folder is an empty library. Never throws.
    LibraryContents load() const;

    // Writes the question atomically (a temporary file renamed over the old
    // one), replacing the question of the same name. Creates the folder.
    // Throws SampleLibraryError; the folder is then as before.
    void save(const SavedQuestion& question) const;

    // Deletes the question of that name. Throws SampleLibraryError.
    void remove(const QString& name) const;

private:
    // The file that holds `name` now, or a new one for it.
    QString file_for(const QString& name) const;

    QString folder_;
};

// "第17题" and the like are suggested as "题目 N", the first N not yet taken.
QString unused_question_name(const std::vector<SavedQuestion>& questions);

// A note for the status line naming the files skipped, or empty.
QString skipped_text(const std::vector<SkippedFile>& skipped);

}  // namespace blankwatch
