#include "platform/global_hotkey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <exception>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace blankwatch {

namespace {

KeySym keysym_of(int key)
{
    if (key >= 'A' && key <= 'Z') {
        return XK_a + (key - 'A');
    }
    if (key >= '0' && key <= '9') {
        return XK_0 + (key - '0');
    }
    if (key >= HOTKEY_F1 && key <= HOTKEY_F24) {
        return XK_F1 + (key - HOTKEY_F1);
    }
    switch (key) {
    case HOTKEY_PAUSE:
        return XK_Pause;
    case HOTKEY_PRINT:
        return XK_Print;
    case HOTKEY_SCROLL_LOCK:
        return XK_Scroll_Lock;
    case HOTKEY_INSERT:
        return XK_Insert;
    case HOTKEY_DELETE:
        return XK_Delete;
    case HOTKEY_HOME:
        return XK_Home;
    case HOTKEY_END:
        return XK_End;
    case HOTKEY_PAGE_UP:
        return XK_Prior;
    case HOTKEY_PAGE_DOWN:
        return XK_Next;
    default:
        return NoSymbol;
    }
}

// The modifier bit a lock key sets (NumLock is Mod2 on most layouts, but not all).
unsigned int modifier_of(Display* display, KeySym lock)
{
    const KeyCode code = XKeysymToKeycode(display, lock);
    if (code == 0) {
        return 0;
    }
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return 0;
    }
    unsigned int mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == code) {
                mask |= 1U << modifier;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// Its own connection, read when its descriptor turns readable: the toolkit's
// connection never sees the root window's key events.
class X11Hotkey : public GlobalHotkey {
public:
    X11Hotkey(std::unique_ptr<X11Connection> connection, KeyCode code, std::vector<unsigned int> masks)
        : connection_(std::move(connection)), code_(code), masks_(std::move(masks))
    {
    }

    ~X11Hotkey() override
    {
        if (connection_->lost()) {
            return;
        }
        for (const unsigned int mask : masks_) {
            XUngrabKey(connection_->display(), code_, mask, connection_->root());
        }
        XSync(connection_->display(), False);
    }

    int event_fd() const override { return ConnectionNumber(connection_->display()); }

    int take_presses() override
    {
        Display* display = connection_->display();
        if (connection_->lost()) {
            return -1;
        }
        int presses = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // A key held down repeats its press (without releases in between,
            // with detectable auto-repeat); only a fresh one counts.
            if (event.type == KeyPress && event.xkey.keycode == code_ && !held_) {
                held_ = true;
                ++presses;
            } else if (event.type == KeyRelease && event.xkey.keycode == code_) {
                held_ = false;
            }
        }
        return connection_->lost() ? -1 : presses;
    }

    bool is_press(const char*, const void*) const override { return false; }

private:
    std::unique_ptr<X11Connection> connection_;
    KeyCode code_;
    std::vector<unsigned int> masks_;
    bool held_ = false;
};

}  // namespace

HotkeyGrab grab_global_hotkey(const HotkeyChord& chord)
{
    HotkeyGrab result;
    try {
        auto connection = std::make_unique<X11Connection>();
        Display* display = connection->display();
        const KeySym symbol = keysym_of(chord.key);
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) {
            result.failure = "键盘上没有这个键";
            return result;
        }
        const unsigned int base =
            (chord.ctrl ? ControlMask : 0U) | (chord.alt ? Mod1Mask : 0U) | (chord.shift ? ShiftMask : 0U);
        // The grab matches the modifier state exactly, so each state of the lock
        // keys needs a grab of its own.
        const unsigned int num_lock = modifier_of(display, XK_Num_Lock);
        std::vector<unsigned int> locks{0U, LockMask};
        if (num_lock != 0 && num_lock != LockMask) {
            locks.push_back(num_lock);
            locks.push_back(num_lock | LockMask);
        }
        std::vector<unsigned int> masks;
        // A held key then repeats only its press, so it toggles the watch once.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        connection->clear_failure();
        for (const unsigned int lock : locks) {
            XGrabKey(display, code, base | lock, connection->root(), False, GrabModeAsync, GrabModeAsync);
            masks.push_back(base | lock);
        }
        if (const std::optional<X11Failure> failure = connection->sync_and_check()) {
            if (!failure->connection_lost && failure->error_code == BadAccess) {
                result.held_elsewhere = true;
            } else {
                result.failure = connection->describe(*failure);
            }
            // Whatever part of it did take is let go again.
            for (const unsigned int mask : masks) {
                XUngrabKey(display, code, mask, connection->root());
            }
            connection->sync_and_check();
            return result;
        }
        result.hotkey = std::make_unique<X11Hotkey>(std::move(connection), code, std::move(masks));
    } catch (const std::exception& error) {
        result.failure = error.what();
    }
    return result;
}

}  // namespace blankwatch
