#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "app/window_placement.h"

class QLabel;

namespace blankwatch {

// While the watch runs, a small strip above every other window shows that it
// runs (or is paused), the count, the day's total, the pause key and what went
// wrong (red while that stands), so a maximized marking application never hides
// them. It sits in a corner clear of the region and the zero point and grows from
// there toward the inside of the screen, never takes the focus, and a click on it
// brings the control window up. Where no corner of any monitor leaves the region
// and the point free, it stays hidden: the teacher can't move it out of the way.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    StatusStrip();

    void set_count(int count);
    void set_day_total(int total);
    void set_hotkey(const QString& key_text);
    void set_paused(bool paused);
    // An empty text: all is well.
    void set_status(const QString& text);
    // Which saved question the pages chose ("题目: 第17题"); empty hides it.
    void set_question(const QString& text);
    // What it must stay clear of; it moves at once when shown.
    void keep_clear_of(const KeepClear& keep);

    // Shown in its corner, without taking the focus from the marking application;
    // hidden instead while there is no room for it (see crowded()).
    void show_watching();
    // Hidden until the next show_watching().
    void stop_showing();

    bool alarmed() const { return !status_.isEmpty(); }
    bool paused() const { return paused_; }
    // True while no place for it leaves the region and the point free.
    bool crowded() const { return crowded_; }
    // The first line: running or paused, the counts and the pause key.
    QString summary() const;

signals:
    void clicked();
    // It went hidden for want of room, once for each region and point.
    void no_room();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    // Puts it in its corner at its present size; false (and hidden) without room.
    bool place();

    QLabel* line_ = nullptr;
    QLabel* status_line_ = nullptr;
    QLabel* question_line_ = nullptr;
    int count_ = 0;
    int day_total_ = 0;
    bool paused_ = false;
    bool watching_ = false;
    bool crowded_ = false;
    QString hotkey_;
    QString status_;
    QString question_;
    KeepClear keep_;
    std::optional<KeepClear> said_crowded_for_;
};

// "试卷空白监控系统 - 状态": its title, also what a screen reader announces first.
QString status_strip_title();
// "今天共 N 张"
QString day_total_text(int total);

}  // namespace blankwatch
