#pragma once

#include <memory>
#include <string>
#include <thread>

#include <QWidget>

#include "app/ui_post.h"
#include "monitor/monitor_loop.h"

class QLabel;
class QPushButton;

namespace blankwatch {

// The control window: starts and stops the watch, re-frames the region, picks
// the zero-score point, and shows the count and the point.
class MonitoringApp : public QWidget {
    Q_OBJECT
public:
    MonitoringApp();
    ~MonitoringApp() override;

    void start_monitoring();
    void stop_monitoring();
    void reselect_region();
    void set_zero_score_position();

    // True while a worker thread exists that Stop has not yet waited for.
    bool worker_may_be_running() const { return monitor_thread.joinable(); }

    QPushButton* start_btn = nullptr;
    QPushButton* stop_btn = nullptr;
    QPushButton* select_btn = nullptr;
    QPushButton* zero_score_btn = nullptr;
    QLabel* count_label = nullptr;
    QLabel* zero_score_label = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    void run_worker();

    QString style;
    // The flag and the counter live apart from the window and are shared with
    // the worker, so a worker still running at exit never touches freed memory.
    std::shared_ptr<MonitorState> state = std::make_shared<MonitorState>();
    std::thread monitor_thread;
    UiPosterPtr poster = std::make_shared<UiPoster>(this);
};

// "空白卷数量: N" and "0分坐标: (x, y)"
QString count_text(int count);
QString zero_score_text(const ScreenPoint& point);

}  // namespace blankwatch
