#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace blankwatch {

// Queues actions onto the thread of a target object (the UI thread) from any
// thread, without waiting. Once the target is gone, actions are dropped.
class UiPoster {
public:
    explicit UiPoster(QObject* target);

    // Called by the target's owner on the UI thread before the target dies.
    void detach();
    void post(std::function<void()> action);

private:
    std::mutex mutex_;
    QObject* target_;
};

// Shared by the window and every worker it starts, so it outlives both.
using UiPosterPtr = std::shared_ptr<UiPoster>;

// The one way another thread changes the window.
void post_to_ui(const UiPosterPtr& poster, std::function<void()> action);

}  // namespace blankwatch
