#pragma once

#include <memory>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/session.h"

class QSocketNotifier;

namespace blankwatch {

// Holds this desktop's claim for the run and listens on it: a later start's
// request to come forward, and a claim that another program took, which is
// taken back (tried again every few seconds while it can't be).
class ClaimKeeper : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ClaimKeeper(std::unique_ptr<InstanceClaim> claim, QObject* parent = nullptr);
    ~ClaimKeeper() override;

    // Why the claim is not held now (Chinese), empty while it is.
    const QString& lost() const { return lost_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void forward_requested();
    // The claim was lost (`text` says why) or is held again (empty).
    void lost_changed(const QString& text);

private:
    void take_news();

    std::unique_ptr<InstanceClaim> claim_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    QString lost_;
};

}  // namespace blankwatch
