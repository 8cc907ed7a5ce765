#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace blankwatch {

// The control window's compact form: the watch's line and its status, with the
// buttons of a marking day (开始/停止, 0分位置, 设为空白样本, 查看记录) and one to
// expand into the full window. It stays above the maximized marking application
// and never takes the keyboard from it; the teacher moves it by its title bar.
class CompactForm : public QWidget {
    Q_OBJECT
public:
    CompactForm();

    // What the strip shows: the first line, and what went wrong (empty: nothing).
    void set_summary(const QString& summary, bool paused);
    void set_status(const QString& text);
    // Start while stopped, Stop while watching (paused or not).
    void set_watching(bool watching);

    QPushButton* start_stop_btn = nullptr;
    QPushButton* zero_score_btn = nullptr;
    QPushButton* sample_btn = nullptr;
    QPushButton* record_btn = nullptr;
    QPushButton* expand_btn = nullptr;
    QLabel* summary_label = nullptr;
    QLabel* status_label = nullptr;

signals:
    void start_requested();
    void stop_requested();
    // Its title bar's close button: back to the full window, the run goes on.
    void expand_requested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool watching_ = false;
};

// "试卷空白监控系统 - 精简"
QString compact_form_title();

}  // namespace blankwatch
