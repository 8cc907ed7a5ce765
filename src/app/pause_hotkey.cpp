#include "app/pause_hotkey.h"

#include <algorithm>

#include <QCoreApplication>
#include <QKeySequence>
#include <QSocketNotifier>

#include "settings/settings.h"

namespace blankwatch {

namespace {

struct NamedKey {
    Qt::Key qt;
    int key;
};

constexpr NamedKey NAMED_KEYS[] = {
    {Qt::Key_Pause, HOTKEY_PAUSE},   {Qt::Key_Print, HOTKEY_PRINT},   {Qt::Key_ScrollLock, HOTKEY_SCROLL_LOCK},
    {Qt::Key_Insert, HOTKEY_INSERT}, {Qt::Key_Delete, HOTKEY_DELETE}, {Qt::Key_Home, HOTKEY_HOME},
    {Qt::Key_End, HOTKEY_END},       {Qt::Key_PageUp, HOTKEY_PAGE_UP}, {Qt::Key_PageDown, HOTKEY_PAGE_DOWN},
};

int desktop_key(Qt::Key key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<int>(key);  // the same ASCII codes
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return HOTKEY_F1 + (key - Qt::Key_F1);
    }
    for (const NamedKey& named : NAMED_KEYS) {
        if (named.qt == key) {
            return named.key;
        }
    }
    return 0;
}

Qt::Key qt_key(int key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        return static_cast<Qt::Key>(key);
    }
    if (key >= HOTKEY_F1 && key <= HOTKEY_F24) {
        return static_cast<Qt::Key>(Qt::Key_F1 + (key - HOTKEY_F1));
    }
    for (const NamedKey& named : NAMED_KEYS) {
        if (named.key == key) {
            return named.qt;
        }
    }
    return Qt::Key_unknown;
}

}  // namespace

HotkeyChord parse_pause_hotkey(const std::string& text, std::string_view file_name)
{
    const std::string about = "设置文件 " + std::string(file_name) + " 中 \"PAUSE_HOTKEY\" 的值 " + shown_text(text) + " ";
    // The toolkit would read past a NUL or a line break as if it were not there.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        throw SettingsError(about + "含有控制字符：请写成 \"F8\"、\"Pause\" 或 \"Ctrl+Alt+P\" 这样的形式");
    }
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    if (text.empty() || sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
        throw SettingsError(about + "不是一个按键：请写成 \"F8\"、\"Pause\" 或 \"Ctrl+Alt+P\" 这样的形式");
    }
    if (sequence.count() > 1) {
        throw SettingsError(about + "是几个先后按下的键：暂停键只能是一个键（可以带 Ctrl、Alt、Shift）");
    }
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & (Qt::MetaModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier)) {
        throw SettingsError(about + "带有 Windows 键或小键盘：暂停键只能带 Ctrl、Alt、Shift");
    }
    const int key = desktop_key(combination.key());
    if (key == 0) {
        throw SettingsError(about + "不能用作暂停键：请用 F1 至 F24、Pause、Print、ScrollLock、Ins、Del、Home、"
                                    "End、PgUp、PgDown，或者带 Ctrl 或 Alt 的字母或数字");
    }
    HotkeyChord chord{key, (modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::AltModifier) != 0,
                      (modifiers & Qt::ShiftModifier) != 0};
    const bool typed = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (typed && !chord.ctrl && !chord.alt) {
        throw SettingsError(about + "是打字用的键：字母或数字要和 Ctrl 或 Alt 一起用，例如 \"Ctrl+Alt+P\"");
    }
    return chord;
}

QString hotkey_text(const HotkeyChord& chord)
{
    Qt::KeyboardModifiers modifiers;
    if (chord.ctrl) {
        modifiers |= Qt::ControlModifier;
    }
    if (chord.alt) {
        modifiers |= Qt::AltModifier;
    }
    if (chord.shift) {
        modifiers |= Qt::ShiftModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, qt_key(chord.key))).toString(QKeySequence::PortableText);
}

namespace {

constexpr int RETRY_MS = 3000;

}  // namespace

PauseHotkey::PauseHotkey(const HotkeyChord& chord, QObject* parent) : QObject(parent), chord_(chord)
{
    retry_.setInterval(RETRY_MS);
    connect(&retry_, &QTimer::timeout, this, [this] {
        const QString failed = failure_;
        if (grab()) {
            emit grabbed_later(failed);
        }
    });
}

PauseHotkey::~PauseHotkey()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

bool PauseHotkey::grab()
{
    if (hotkey_ != nullptr) {
        return true;
    }
    HotkeyGrab grabbed = grab_global_hotkey(chord_);
    if (!grabbed.hotkey) {
        const QString key = hotkey_text(chord_);
        failure_ = grabbed.held_elsewhere
                       ? QStringLiteral("暂停键 %1 已被其他程序占用，不能用它开始或停止监控：请关闭占用它的程序，"
                                        "或在 config.json 的 PAUSE_HOTKEY 中换一个键。")
                             .arg(key)
                       : QStringLiteral("暂停键 %1 不能使用：%2").arg(key, QString::fromStdString(grabbed.failure));
        // Another program may let it go at any time; a key the desktop can't
        // grab at all stays as it is.
        if (grabbed.held_elsewhere && !retry_.isActive()) {
            retry_.start();
        }
        return false;
    }
    retry_.stop();
    failure_.clear();
    hotkey_ = std::move(grabbed.hotkey);
    if (const int fd = hotkey_->event_fd(); fd >= 0) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            const int presses = hotkey_->take_presses();
            if (presses < 0) {
                // The display is gone: nothing more will come.
                notifier_->setEnabled(false);
                return;
            }
            for (int i = 0; i < presses; ++i) {
                emit pressed();
            }
        });
    } else {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    return true;
}

bool PauseHotkey::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    if (hotkey_ == nullptr || !hotkey_->is_press(type.constData(), message)) {
        return false;
    }
    emit pressed();
    return true;
}

}  // namespace blankwatch
