#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "record/zero_record.h"
#include "watch/monitor_loop.h"
#include "watch/monitor_state.h"

namespace blankwatch {

// What one Start's worker tells the window, as signals. Made on the UI thread
// and emitted on the worker's, so a queued connection carries each value to the
// window's thread; once the window is gone, Qt has dropped its connections and
// whatever was still queued for it, and the worker never touches its memory.
// Each post carries the Start's number, so the window can tell the posts of a
// stopped worker from those of the one watching now.
class WorkerEvents : public QObject, public MonitorEvents {
    Q_OBJECT
public:
    WorkerEvents(std::shared_ptr<MonitorState> state, unsigned run);

    // The thumbnail is made here, cheaply; the image is compressed on the UI thread.
    void counted(int blank_count, const GrayFrame& judged) override;
    void notice(const std::string& text) override;
    void status(const std::string& text) override;
    // The worker has ended because of `failure`.
    void failed(const std::string& failure);
    // The question the pages chose, for the status strip.
    void question(const std::string& text);

    // Asked on the worker's thread, at each zero, which sample judged the page.
    std::function<std::string()> judged_by;

signals:
    void zero_posted(unsigned run, const blankwatch::ZeroEntry& entry, const blankwatch::Thumbnail& thumbnail);
    void notice_posted(unsigned run, const QString& text);
    void status_posted(unsigned run, const QString& text);
    void failure_posted(unsigned run, const QString& failure);
    void question_posted(unsigned run, const QString& text);

private:
    std::shared_ptr<MonitorState> state_;
    unsigned run_;
};

// Held by the worker's thread; once it lets go, the object is deleted on the UI
// thread, where it lives.
using WorkerEventsPtr = std::shared_ptr<WorkerEvents>;
WorkerEventsPtr make_worker_events(std::shared_ptr<MonitorState> state, unsigned run);

}  // namespace blankwatch
