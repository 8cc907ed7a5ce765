#include "app/desktop_claim.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace blankwatch {

namespace {

constexpr int RETRY_MS = 3000;

}  // namespace

ClaimKeeper::ClaimKeeper(std::unique_ptr<InstanceClaim> claim, QObject* parent)
    : QObject(parent), claim_(std::move(claim))
{
    retry_.setInterval(RETRY_MS);
    connect(&retry_, &QTimer::timeout, this, &ClaimKeeper::take_news);
    if (const int fd = claim_->event_fd(); fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ClaimKeeper::take_news);
        // What came before the notifier: a request while the region was framed.
        QTimer::singleShot(0, this, &ClaimKeeper::take_news);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ClaimKeeper::~ClaimKeeper()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

void ClaimKeeper::take_news()
{
    const ClaimNews news = claim_->take_news();
    const QString lost = QString::fromStdString(news.lost);
    if (lost != lost_) {
        lost_ = lost;
        emit lost_changed(lost_);
    }
    if (lost_.isEmpty()) {
        retry_.stop();
    } else if (!retry_.isActive()) {
        retry_.start();
    }
    for (int i = 0; i < news.forward_requests; ++i) {
        emit forward_requested();
    }
}

bool ClaimKeeper::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (!claim_->is_forward_request(type.constData(), message)) {
        return false;
    }
    emit forward_requested();
    return true;
}

}  // namespace blankwatch
