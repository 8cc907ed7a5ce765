#include "platform/global_hotkey.h"

#include <cstring>

#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// The one hot key of this program; ids below 0xC000 belong to the application.
constexpr int HOTKEY_ID = 0x4257;

UINT virtual_key_of(int key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        return static_cast<UINT>(key);
    }
    if (key >= HOTKEY_F1 && key <= HOTKEY_F24) {
        return static_cast<UINT>(VK_F1 + (key - HOTKEY_F1));
    }
    switch (key) {
    case HOTKEY_PAUSE:
        return VK_PAUSE;
    case HOTKEY_PRINT:
        return VK_SNAPSHOT;
    case HOTKEY_SCROLL_LOCK:
        return VK_SCROLL;
    case HOTKEY_INSERT:
        return VK_INSERT;
    case HOTKEY_DELETE:
        return VK_DELETE;
    case HOTKEY_HOME:
        return VK_HOME;
    case HOTKEY_END:
        return VK_END;
    case HOTKEY_PAGE_UP:
        return VK_PRIOR;
    case HOTKEY_PAGE_DOWN:
        return VK_NEXT;
    default:
        return 0;
    }
}

// Registered for the calling thread (no window): WM_HOTKEY arrives in its
// message queue, which the toolkit's loop hands to native event filters.
class WindowsHotkey : public GlobalHotkey {
public:
    ~WindowsHotkey() override { UnregisterHotKey(nullptr, HOTKEY_ID); }

    int event_fd() const override { return -1; }
    int take_presses() override { return 0; }

    bool is_press(const char* type, const void* message) const override
    {
        if (type == nullptr || message == nullptr ||
            (std::strcmp(type, "windows_generic_MSG") != 0 && std::strcmp(type, "windows_dispatcher_MSG") != 0)) {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        return msg->hwnd == nullptr && msg->message == WM_HOTKEY && msg->wParam == HOTKEY_ID;
    }
};

}  // namespace

HotkeyGrab grab_global_hotkey(const HotkeyChord& chord)
{
    HotkeyGrab result;
    const UINT key = virtual_key_of(chord.key);
    if (key == 0) {
        result.failure = "键盘上没有这个键";
        return result;
    }
    // MOD_NOREPEAT: a key held down toggles once, not on every repeat.
    const UINT modifiers = MOD_NOREPEAT | (chord.ctrl ? MOD_CONTROL : 0U) | (chord.alt ? MOD_ALT : 0U) |
                           (chord.shift ? MOD_SHIFT : 0U);
    if (RegisterHotKey(nullptr, HOTKEY_ID, modifiers, key)) {
        result.hotkey = std::make_unique<WindowsHotkey>();
        return result;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED) {
        result.held_elsewhere = true;
    } else {
        result.failure = "无法注册全局快捷键" + describe_windows_error(error);
    }
    return result;
}

}  // namespace blankwatch
