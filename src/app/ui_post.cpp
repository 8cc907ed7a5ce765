#include "app/ui_post.h"

#include <QMetaObject>
#include <QObject>

namespace blankwatch {

UiPoster::UiPoster(QObject* target) : target_(target) {}

void UiPoster::detach()
{
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

void UiPoster::post(std::function<void()> action)
{
    // Held while posting so the target can't be destroyed in between; Qt itself
    // discards events still queued for an object when it is destroyed.
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(target_, std::move(action), Qt::QueuedConnection);
}

void post_to_ui(const UiPosterPtr& poster, std::function<void()> action)
{
    if (poster) {
        poster->post(std::move(action));
    }
}

}  // namespace blankwatch
