#pragma once

#include <QString>
#include <QWidget>

#include "app/window_placement.h"

class QLabel;

namespace blankwatch {

// While the watch runs, a small strip above every other window shows that it
// runs, the count, the pause key and what went wrong (red while that stands),
// so a maximized marking application never hides them. It sits in a corner
// clear of the region and the zero point, never takes the focus, and a click
// on it brings the control window up.
class StatusStrip : public QWidget {
    Q_OBJECT
public:
    StatusStrip();

    void set_count(int count);
    void set_hotkey(const QString& key_text);
    // An empty text: all is well.
    void set_status(const QString& text);
    // Which saved question the pages chose ("题目: 第17题"); empty hides it.
    void set_question(const QString& text);
    // What it must stay clear of; it moves at once when shown.
    void keep_clear_of(const KeepClear& keep);

    // Shown in its corner, without taking the focus from the marking application.
    void show_watching();

    bool alarmed() const { return !status_.isEmpty(); }
    QString summary() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void place();

    QLabel* line_ = nullptr;
    QLabel* status_line_ = nullptr;
    QLabel* question_line_ = nullptr;
    int count_ = 0;
    QString hotkey_;
    QString status_;
    QString question_;
    KeepClear keep_;
};

// "试卷空白监控系统 - 状态": its title, also what a screen reader announces first.
QString status_strip_title();

}  // namespace blankwatch
