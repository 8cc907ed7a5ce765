// The shared platform suites' desktop on Windows: the session's own desktop
// (under Wine, the Xvfb that scripts/test-windows gives it).
#include "../contract/desktop_driver.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/session.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/send_input_click.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/windows_include.h"
#include "test_window.h"

namespace blankwatch::contract {

namespace {

using testing::ChildProcess;
using testing::TestWindow;

RECT rect_of(const ScreenRegion& place)
{
    return {place.x, place.y, place.x + place.width, place.y + place.height};
}

ScreenRegion area_of(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Once the window manager of Wine has it where the point asks.
void wait_until_on_top(HWND window, const ScreenRegion& place)
{
    const POINT centre{place.x + place.width / 2, place.y + place.height / 2};
    testing::pump_until([&] { return IsWindowVisible(window) != 0 && WindowFromPoint(centre) == window; });
}

void raise_window(HWND window)
{
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// This process's own: topmost, borderless, recording the clicks it gets.
class OwnDriverWindow : public DriverWindow {
public:
    explicit OwnDriverWindow(const ScreenRegion& place) : window_(rect_of(place), {})
    {
        wait_until_on_top(window_.handle(), place);
    }
    NativeWindow id() const override { return reinterpret_cast<NativeWindow>(window_.handle()); }
    void show(const Picture& picture) override { window_.show_picture(picture.bgrx, picture.width, picture.height); }
    void move_to(const ScreenRegion& place) override
    {
        SetWindowPos(window_.handle(), nullptr, place.x, place.y, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void raise() override { raise_window(window_.handle()); }
    ScreenRegion area() override { return area_of(window_.handle()); }
    std::vector<ButtonRecord> buttons() override
    {
        std::vector<ButtonRecord> records;
        for (const testing::ButtonMessage& message : window_.buttons()) {
            ButtonRecord record;
            record.kind = message.message == WM_LBUTTONDOWN ? ButtonRecord::Kind::primary_down
                          : message.message == WM_LBUTTONUP ? ButtonRecord::Kind::primary_up
                                                            : ButtonRecord::Kind::other;
            record.client = {message.client.x, message.client.y};
            records.push_back(record);
        }
        return records;
    }
    void forget_buttons() override { window_.forget_buttons(); }

private:
    TestWindow window_;
};

// window_probe.exe (next to the test): a window of another program, open
// until this object goes.
class OtherDriverWindow : public DriverWindow {
public:
    explicit OtherDriverWindow(const ScreenRegion& place)
    {
        const std::wstring arguments = std::to_wstring(place.x) + L" " + std::to_wstring(place.y) + L" " +
                                       std::to_wstring(place.width) + L" " + std::to_wstring(place.height);
        // On a busy machine Wine now and then ends a new process before its main
        // runs: the probe then closes its output without a word, and is started again.
        std::string line;
        for (int attempt = 0; attempt < 3 && line.empty(); ++attempt) {
            child_ = std::make_unique<ChildProcess>(L"window_probe.exe", arguments);
            line = child_->read_line();
        }
        if (line.empty()) {
            throw std::runtime_error("window_probe.exe ended three times without naming its window");
        }
        window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(line)));
        wait_until_on_top(window_, place);
    }
    NativeWindow id() const override { return reinterpret_cast<NativeWindow>(window_); }
    void show(const Picture&) override { ADD_FAILURE() << "another program's window shows what it shows"; }
    void move_to(const ScreenRegion& place) override
    {
        SetWindowPos(window_, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void raise() override { raise_window(window_); }
    ScreenRegion area() override { return area_of(window_); }
    std::vector<ButtonRecord> buttons() override { return {}; }
    void forget_buttons() override {}

private:
    std::unique_ptr<ChildProcess> child_;
    HWND window_ = nullptr;
};

// Another program's hot key, as a thread of its own registers it: Windows
// refuses the same key to a second owner.
class WinHeldKey : public HeldKey {
public:
    WinHeldKey(UINT modifiers, UINT key)
    {
        thread_ = std::thread([this, modifiers, key] {
            registered_ = RegisterHotKey(nullptr, 1, modifiers, key) != 0;
            ready_ = true;
            while (!done_) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (registered_) {
                UnregisterHotKey(nullptr, 1);
            }
        });
        while (!ready_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~WinHeldKey() override
    {
        done_ = true;
        thread_.join();
    }
    bool held() const override { return registered_; }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> done_{false};
    bool registered_ = false;
};

// claim_probe.exe: claims the desktop and says "claimed" or "refused"; see there.
class WinClaimProbe : public ClaimProbe {
public:
    explicit WinClaimProbe(const std::string& mode)
        : child_(L"claim_probe.exe", std::wstring(mode.begin(), mode.end()), CREATE_NO_WINDOW)
    {
    }
    std::string read(std::size_t length) override
    {
        std::string text;
        while (text.size() < length) {
            const std::string got = child_.read(static_cast<DWORD>(length - text.size()));
            if (got.empty()) {
                break;
            }
            text += got;
        }
        return text;
    }
    void kill() override { child_.kill(); }

private:
    ChildProcess child_;
};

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
    case HOTKEY_SCROLL_LOCK:
        return VK_SCROLL;
    case HOTKEY_PRINT:
        return VK_SNAPSHOT;
    default:
        ADD_FAILURE() << "the test has no virtual key for key " << key;
        return 0;
    }
}

UINT modifiers_of(const HotkeyChord& chord)
{
    return MOD_NOREPEAT | (chord.ctrl ? MOD_CONTROL : 0U) | (chord.alt ? MOD_ALT : 0U) | (chord.shift ? MOD_SHIFT : 0U);
}

class WinDesktopDriver : public DesktopDriver {
public:
    WinDesktopDriver()
    {
        static const bool prepared = [] {
            prepare_process_for_desktop();
            return true;
        }();
        (void)prepared;
    }

    ScreenRegion desktop() const override { return virtual_desktop(); }
    std::string desktop_as_named() const override { return "虚拟桌面 " + to_string(virtual_desktop()); }

    std::unique_ptr<DriverWindow> open_window(const ScreenRegion& place, Owner owner) override
    {
        if (owner == Owner::other_program) {
            return std::make_unique<OtherDriverWindow>(place);
        }
        return std::make_unique<OwnDriverWindow>(place);
    }

    std::unique_ptr<ScreenCapture> open_capture() override { return std::make_unique<GdiScreenCapture>(); }
    std::unique_ptr<PointerClick> open_click() override { return std::make_unique<SendInputClick>(); }
    std::unique_ptr<WindowStack> open_stack() override { return open_window_stack(); }

    ScreenPoint pointer() override
    {
        POINT p{};
        GetCursorPos(&p);
        return {p.x, p.y};
    }
    bool primary_button_down() override { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
    void put_pointer(const ScreenPoint& point) override { SetCursorPos(point.x, point.y); }

    void press_key(const HotkeyChord& chord) override
    {
        std::vector<WORD> held;
        if (chord.ctrl) {
            held.push_back(VK_CONTROL);
        }
        if (chord.alt) {
            held.push_back(VK_MENU);
        }
        if (chord.shift) {
            held.push_back(VK_SHIFT);
        }
        held.push_back(static_cast<WORD>(virtual_key_of(chord.key)));
        std::vector<INPUT> inputs;
        const auto key = [&inputs](WORD vk, bool up) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        };
        for (const WORD vk : held) {
            key(vk, false);
        }
        for (auto vk = held.rbegin(); vk != held.rend(); ++vk) {
            key(*vk, true);
        }
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }

    std::unique_ptr<HeldKey> hold_key_elsewhere(const HotkeyChord& chord) override
    {
        return std::make_unique<WinHeldKey>(modifiers_of(chord), virtual_key_of(chord.key));
    }

    std::unique_ptr<ClaimProbe> start_claim_probe(const std::string& mode) override
    {
        return std::make_unique<WinClaimProbe>(mode);
    }

    // This thread's messages, as the toolkit's loop takes them: each goes to
    // the native filter first, and only what it doesn't take is dispatched.
    void serve(const std::function<bool(const char*, const void*)>& native) override
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (native("windows_generic_MSG", &message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

}  // namespace

std::vector<DriverKind> driver_kinds()
{
    return {{"Win32", [](const DriverNeeds&) { return std::make_unique<WinDesktopDriver>(); }}};
}

std::vector<DriverKind> capture_driver_kinds() { return driver_kinds(); }

}  // namespace blankwatch::contract
