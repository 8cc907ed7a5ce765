#pragma once

#include <memory>
#include <string>

namespace blankwatch {

// A key with modifiers, as the desktop knows it: a letter 'A'-'Z', a digit
// '0'-'9', or one of the named keys below.
struct HotkeyChord {
    int key = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const HotkeyChord&) const = default;
};

// Function keys are HOTKEY_F1 + n - 1, up to F24.
inline constexpr int HOTKEY_F1 = 0x10001;
inline constexpr int HOTKEY_F24 = HOTKEY_F1 + 23;
inline constexpr int HOTKEY_PAUSE = 0x10100;
inline constexpr int HOTKEY_PRINT = 0x10101;
inline constexpr int HOTKEY_SCROLL_LOCK = 0x10102;
inline constexpr int HOTKEY_INSERT = 0x10103;
inline constexpr int HOTKEY_DELETE = 0x10104;
inline constexpr int HOTKEY_HOME = 0x10105;
inline constexpr int HOTKEY_END = 0x10106;
inline constexpr int HOTKEY_PAGE_UP = 0x10107;
inline constexpr int HOTKEY_PAGE_DOWN = 0x10108;

// Whether the desktop layer can grab this key at all.
bool hotkey_key_supported(int key);

// A key taken from the whole desktop: its presses reach this program whichever
// window has the focus, and no other program sees them. Let go when destroyed.
// Use on the UI thread only.
class GlobalHotkey {
public:
    virtual ~GlobalHotkey() = default;

    // A descriptor that turns readable when presses may have arrived, or -1 where
    // they come as native messages of the UI thread's own loop.
    virtual int event_fd() const = 0;
    // Reads what arrived on event_fd(); returns how many presses of the key,
    // or -1 once the connection is gone (the descriptor then stays readable).
    virtual int take_presses() = 0;
    // Whether a native message of the UI thread's loop, as a native event filter
    // receives it (its type name and message), is a press of the key.
    virtual bool is_press(const char* type, const void* message) const = 0;
};

// What grabbing a key came to.
struct HotkeyGrab {
    std::unique_ptr<GlobalHotkey> hotkey;  // empty when it failed
    bool held_elsewhere = false;           // another program holds the key
    std::string failure;                   // Chinese, when it failed for another reason
};

// Grabs `chord` for the whole desktop (the root window's key, or a system-wide
// hot key). Never throws.
HotkeyGrab grab_global_hotkey(const HotkeyChord& chord);

}  // namespace blankwatch
