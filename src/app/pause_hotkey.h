#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/global_hotkey.h"

class QSocketNotifier;

namespace blankwatch {

// The pause key of the settings file, read as QKeySequence's portable text
// ("F8", "Ctrl+Alt+P"): one key, with Ctrl, Alt or Shift at most; a letter or
// digit only with Ctrl or Alt, so that typing is never taken from the user.
// Throws SettingsError naming file_name and PAUSE_HOTKEY.
HotkeyChord parse_pause_hotkey(const std::string& text, std::string_view file_name);

// The chord as the window shows it, in portable text ("Ctrl+Alt+P").
QString hotkey_text(const HotkeyChord& chord);

// The pause key held for the run; pressed() whichever window has the focus.
class PauseHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit PauseHotkey(const HotkeyChord& chord, QObject* parent = nullptr);
    ~PauseHotkey() override;

    // Tries to take the key; true when it is held (now or already). A key that
    // another program holds is tried again every few seconds until it is free.
    bool grab();
    bool held() const { return hotkey_ != nullptr; }
    // Why the last grab failed, as the status line says it; empty when held.
    const QString& failure() const { return failure_; }
    const HotkeyChord& chord() const { return chord_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void pressed();
    // Taken on a later try; `failure` is what the failed grab had said.
    void grabbed_later(const QString& failure);

private:
    HotkeyChord chord_;
    std::unique_ptr<GlobalHotkey> hotkey_;
    QSocketNotifier* notifier_ = nullptr;
    QString failure_;
    QTimer retry_;
};

}  // namespace blankwatch
