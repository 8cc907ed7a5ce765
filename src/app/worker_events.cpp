#include "app/worker_events.h"

#include <utility>

#include <QDateTime>

#include "platform/process.h"

namespace blankwatch {

WorkerEvents::WorkerEvents(std::shared_ptr<MonitorState> state, unsigned run) : state_(std::move(state)), run_(run) {}

void WorkerEvents::counted(int blank_count, const GrayFrame& judged)
{
    ZeroEntry entry;
    entry.run = static_cast<int>(run_);
    entry.number = blank_count;
    entry.time = QDateTime::currentDateTime();
    entry.region = state_->SCREEN_REGION.get();
    entry.point = state_->ZERO_SCORE_POSITION.get();
    if (judged_by) {
        entry.sample = QString::fromStdString(judged_by());
    }
    emit zero_posted(run_, entry, make_thumbnail(judged));
}

void WorkerEvents::notice(const std::string& text)
{
    print_error_line(text);
    emit notice_posted(run_, QString::fromStdString(text));
}

void WorkerEvents::status(const std::string& text)
{
    if (!text.empty()) {
        print_error_line(text);
    }
    emit status_posted(run_, QString::fromStdString(text));
}

void WorkerEvents::failed(const std::string& failure)
{
    print_error_line(failure);
    emit failure_posted(run_, QString::fromStdString(failure));
}

void WorkerEvents::question(const std::string& text) { emit question_posted(run_, QString::fromStdString(text)); }

WorkerEventsPtr make_worker_events(std::shared_ptr<MonitorState> state, unsigned run)
{
    // The last owner may be the worker thread, and a QObject is deleted on its own thread.
    return WorkerEventsPtr(new WorkerEvents(std::move(state), run), [](WorkerEvents* events) { events->deleteLater(); });
}

}  // namespace blankwatch
