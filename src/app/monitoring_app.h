#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QDate>
#include <QPoint>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/global_hotkey.h"
#include "samples/sample_library.h"
#include "watch/desktop_io.h"
#include "watch/monitor_loop.h"
#include "watch/monitor_state.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace blankwatch {

class BlankSample;
class CompactForm;
class PauseHotkey;
class RecordDialog;
class RecordSaver;
class StatusStrip;
class ZeroRecord;
struct Thumbnail;
struct ZeroEntry;

// The control window: starts and stops the watch, re-frames the region, picks
// the zero-score point, and shows the count, the point and what went wrong.
class MonitoringApp : public QWidget {
    Q_OBJECT
public:
    // `state` carries the framed region and the point from the settings file.
    // `open_io` opens the desktop on each worker's own thread. With `pause_key`,
    // that key toggles the watch from any window.
    MonitoringApp(std::shared_ptr<MonitorState> state, WatchSettings settings,
                  std::function<std::unique_ptr<DesktopIo>(MonitorState&, MonitorEvents&)> open_io = open_desktop_io,
                  std::optional<HotkeyChord> pause_key = std::nullopt);
    ~MonitoringApp() override;

    void start_monitoring();
    void stop_monitoring();
    void reselect_region();
    void set_zero_score_position();
    // Takes the region as it shows now, without our windows, as the blank sample
    // of the question; clear_blank_sample() goes back to the rule alone.
    void set_blank_sample();
    void clear_blank_sample();
    // Adds the region as it shows now to the samples of the question, up to
    // MOST_SAMPLE_IMAGES blank pages.
    void add_blank_sample();

    // The library of saved questions, beside the settings file.
    // "保存为题目…": names the current samples and saves them as a question.
    void save_question();
    // Makes the saved question at `index` of the list the current sample;
    // one taken on another region size or scale is refused with the reason.
    void choose_question(int index);
    // Deletes the question chosen in the list, once the teacher confirms.
    void delete_question();
    // "自动选择题目": each settled page picks its own saved question.
    void set_auto_choose(bool on);
    // Reads the library again and lists it; notes skipped files on the status line.
    void refresh_questions();
    // Where the library lives (default: "samples" in the working folder, where
    // the settings file is).
    void set_sample_folder(const QString& folder);
    const SampleLibrary& sample_library() const { return library; }
    // The pause key: pauses a running watch and resumes a paused one (the run, its
    // count and its record go on); starts one while stopped.
    void toggle_monitoring();
    void pause_monitoring();
    void resume_monitoring();
    bool paused() const;
    void show_record();
    void save_record_to_folder();
    // Closes as asked by the system (a signal): no question, whatever is unsaved.
    void close_without_asking();
    // Brings the control window up over the marking application.
    void bring_up();
    // Opens where the teacher left it on this layout of screens, when that place
    // is on a screen and clear of the region and the zero point; else beside the
    // region, clear of both.
    void place_clear_of_region();
    // Where the form and the places of the windows are kept between runs (an INI
    // file); without one, nothing is remembered.
    void remember_in(const QString& file);

    // The compact form above the marking application, and back to the full window.
    void show_compact();
    void show_full();
    CompactForm* compact_form() const { return compact; }

    // The always-on-top strip shown while watching; a window of its own.
    QWidget* status_strip_widget() const;
    const ZeroRecord& zero_record() const { return *record; }

    // Saves the region's picture as a PNG into a folder the teacher picks, as a
    // blank or a written calibration example.
    void save_blank_example();
    void save_marked_example();

    // True while a worker thread exists that Stop has not yet waited for.
    bool worker_may_be_running() const { return monitor_thread.joinable(); }

    QPushButton* start_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QPushButton* select_btn = nullptr;
    QPushButton* zero_score_btn = nullptr;
    QLabel* count_label = nullptr;
    QLabel* zero_score_label = nullptr;
    // Beside the count: the zeros of the whole day, over every run. Under the
    // point: that none has been chosen yet, while none has.
    QLabel* day_label = nullptr;
    QLabel* point_hint_label = nullptr;
    QPushButton* compact_btn = nullptr;
    // Below the six main widgets: what is watched, the pause key, the blank
    // sample, the record of zeros and the calibration examples.
    QLabel* region_label = nullptr;
    QLabel* hotkey_label = nullptr;
    QPushButton* sample_btn = nullptr;
    QPushButton* clear_sample_btn = nullptr;
    QLabel* sample_label = nullptr;
    QPushButton* add_sample_btn = nullptr;
    QPushButton* save_question_btn = nullptr;
    QComboBox* question_list = nullptr;
    QPushButton* delete_question_btn = nullptr;
    QPushButton* auto_choose_btn = nullptr;
    QPushButton* record_btn = nullptr;
    QPushButton* save_record_btn = nullptr;
    QPushButton* save_blank_example_btn = nullptr;
    QPushButton* save_marked_example_btn = nullptr;
    // What weakened or ended the watch, or a failed save; empty while all is well.
    QLabel* status_label = nullptr;

    // The status line; an empty text hides it.
    void show_status(const QString& text);
    // What the worker of Start number `run` posts: a notice, its status (empty:
    // its cause has cleared, which clears only itself), that it ended by a failure,
    // a zero. Connected queued; only the worker of the latest Start changes the
    // status line and the count, though every zero clicked goes into the record.
    void worker_notice(unsigned run, const QString& text);
    void show_worker_status(unsigned run, const QString& text);
    // One of the program's own top-level windows: never taken for the window that
    // shows the page, and named in the status line when it covers the frame.
    void add_own_window(QWidget* window, const std::string& name);
    void worker_failed(unsigned run, const QString& failure);
    void zero_counted(unsigned run, const ZeroEntry& entry, const Thumbnail& thumbnail);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void setup_ui();
    // The sample's rows: set, add, clear, save, the saved questions, the option.
    void setup_sample_rows(QVBoxLayout* layout);
    // The region as it shows now, our windows out of the way. Throws PlatformError.
    QImage snapshot_without_us();
    // The same in gray; nothing
    // (and the reason on the status line) when it can't be read.
    std::optional<cv::Mat> capture_sample_page(const QString& failed_prefix);
    // Puts the current samples in force, or none, and shows them; `built`, when
    // given, is the sample already made of them.
    void apply_samples(std::shared_ptr<const BlankSample> built = nullptr);
    void update_sample_buttons();
    void show_sample_label();
    // Shows the question now in force as the list's choice (none: its first line).
    void select_question_in_list();
    // The region's size and the display scale the region is seen at now.
    SampleFrame current_frame() const;
    // The saved questions that fit the region, for the watch; none while the option is off.
    void update_question_samples();
    // The strip shows while watching, unless an overlay is open or the compact
    // form (which shows the same) is up; the summaries follow the watch.
    void update_strip();
    void update_summaries();
    void set_watch_buttons();
    // Grows the window to what its rows need with the status shown, within the
    // screen's available area; past that, the rows scroll.
    void fit_to_contents();
    void note_place(const QWidget& window, const char* key);
    std::optional<ScreenPoint> remembered_place(const QWidget& window, const char* key) const;
    void place_window(QWidget& window, const char* key);
    void keep_compact_on_screen(int tries_left);
    void update_keep_clear();
    // Takes the pause key if it isn't held yet; the window says whether it is.
    bool grab_pause_key();
    // Moves the window aside when, framed, it stands over the region or the
    // point where it was put.
    void keep_out_of_the_way();
    void check_clear_after_framing(int tries_left);
    // Why Start can't click the point picked, or nothing.
    std::optional<QString> start_refusal() const;
    // Runs an overlay with the worker kept off the desktop meanwhile.
    template <typename Run>
    auto with_overlay(Run run);

    QString style;
    // The flag, the counter and the shared values live apart from the window and
    // are shared with the worker, so a worker still running at exit never touches
    // freed memory.
    std::shared_ptr<MonitorState> state;
    const WatchSettings settings;
    std::function<std::unique_ptr<DesktopIo>(MonitorState&, MonitorEvents&)> open_io;
    std::thread monitor_thread;
    unsigned run_number = 0;  // which Start a worker's posts belong to
    QString worker_status;    // what the worker's status last put on the status line
    bool overlay_open = false;
    void save_example(bool blank);
    // Where the last example of each kind went, for this run.
    QString blank_example_folder;
    QString marked_example_folder;
    std::unique_ptr<StatusStrip> status_strip;
    PauseHotkey* pause_hotkey = nullptr;
    ZeroRecord* record = nullptr;
    RecordSaver* record_saver = nullptr;
    // Closing asks while zeros are unsaved; not again for the zeros already
    // answered for (at a log-off), nor at all when the system ends the program.
    bool asking_to_close = false;
    bool close_without_question = false;
    bool close_pending = false;  // an overlay is being closed for the question
    std::optional<std::uint64_t> close_answered_at;
    QPointer<RecordDialog> record_dialog;
    bool placed = false;
    std::optional<QPoint> placed_at;  // where place_clear_of_region put the frame

    // The blank pages of the question now in force, where they were taken, and
    // the name they were saved or chosen under (empty: not saved yet).
    std::vector<SampleImage> sample_images;
    SampleFrame sample_frame;
    QString sample_name;
    SampleLibrary library;
    std::vector<SavedQuestion> saved_questions;  // as listed, by name
    bool auto_choose = false;
    CompactForm* compact = nullptr;
    bool compact_mode = false;  // the compact form stands in for the full window
    bool compact_placed = false;
    QString remember_file;
    QWidget* rows = nullptr;  // everything but the window's frame, in a scroll area
    int day_total = 0;        // zeros of `day`, every run
    QDate day;
};

// The decision's sample from the blank pages of one question.
std::shared_ptr<const BlankSample> make_blank_sample(const std::vector<SampleImage>& images);

// The top-level window that shows the point, the program's own windows left out:
// noted where the region is framed and the point picked. Nothing (and a line on
// the error stream) when the window system can't tell.
NotedWindow note_window_at(const ScreenPoint& point, const MonitorState& state);
ScreenPoint centre_of(const ScreenRegion& region);

// Where the window's form and places are kept, beside the settings file.
inline constexpr const char* WINDOW_PLACES_FILE_NAME = "blankwatch-window.ini";

// The screens as they are laid out now, as a key for places remembered on them.
QString screen_layout_key();

// "空白卷数量: N", "监控区域: x, y, 宽×高" and "0分坐标: (x, y)"
QString count_text(int count);
QString region_text(const ScreenRegion& region);
QString zero_score_text(const ScreenPoint& point);
// "空白样本: 未设置" or "空白样本: 已设置（宽×高）"
QString sample_text(const std::optional<ScreenRegion>& sampled);
// "空白样本: 未设置", or with `count` pages "空白样本: 已设置 3 张（宽×高）",
// named after the question when it has a name.
QString samples_text(int count, const QSize& size, const QString& name);
// The display scale at the centre of a region in physical pixels.
double display_scale_at(const ScreenRegion& region);

}  // namespace blankwatch
