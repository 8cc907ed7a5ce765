#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/global_hotkey.h"
#include "platform/session.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

// Another program's hot key, as a thread of its own registers it: Windows
// refuses the same key to a second owner.
class HeldElsewhere {
public:
    HeldElsewhere(UINT modifiers, UINT key)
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
            unregistered_ = !registered_ || UnregisterHotKey(nullptr, 1) != 0;
        });
        while (!ready_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~HeldElsewhere()
    {
        done_ = true;
        thread_.join();
    }
    bool registered() const { return registered_; }
    // Once destroyed: whether its key was let go again.
    bool unregistered() const { return unregistered_; }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> done_{false};
    bool registered_ = false;
    bool unregistered_ = false;
};

void send_key(UINT virtual_key, bool with_ctrl_alt = false)
{
    std::vector<INPUT> inputs;
    const auto key = [&inputs](WORD vk, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (with_ctrl_alt) {
        key(VK_CONTROL, false);
        key(VK_MENU, false);
    }
    key(static_cast<WORD>(virtual_key), false);
    key(static_cast<WORD>(virtual_key), true);
    if (with_ctrl_alt) {
        key(VK_MENU, true);
        key(VK_CONTROL, true);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Takes this thread's messages as the toolkit's loop would: each goes to the
// hot key's filter first, and only what it doesn't take is dispatched.
int presses_within(const GlobalHotkey& hotkey, std::chrono::milliseconds deadline, int wanted)
{
    int presses = 0;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (presses < wanted && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The same message under another type name is no press.
            EXPECT_FALSE(hotkey.is_press("xcb_generic_event_t", &msg));
            if (hotkey.is_press("windows_generic_MSG", &msg)) {
                ++presses;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return presses;
}

class WinHotkeyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }
};

TEST_F(WinHotkeyTest, APressOfTheKeyArrivesAsAMessageOfThisThread)
{
    HotkeyGrab grab = grab_global_hotkey(HotkeyChord{HOTKEY_PAUSE});
    ASSERT_TRUE(grab.hotkey) << grab.failure;
    EXPECT_EQ(grab.hotkey->event_fd(), -1);
    send_key(VK_PAUSE);
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::seconds(10), 1), 1);
    // Another key is not it.
    send_key(VK_F7);
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::milliseconds(300), 1), 0);
}

TEST_F(WinHotkeyTest, ModifiersArePartOfTheKey)
{
    HotkeyGrab grab = grab_global_hotkey(HotkeyChord{'P', true, true, false});
    ASSERT_TRUE(grab.hotkey) << grab.failure;
    send_key('P', true);
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::seconds(10), 1), 1);
}

TEST_F(WinHotkeyTest, AKeyAnotherProgramHoldsIsReportedAsHeld)
{
    auto other = std::make_unique<HeldElsewhere>(MOD_NOREPEAT, VK_F9);
    ASSERT_TRUE(other->registered());
    const HotkeyGrab refused = grab_global_hotkey(HotkeyChord{HOTKEY_F1 + 8});
    EXPECT_FALSE(refused.hotkey);
    EXPECT_TRUE(refused.held_elsewhere) << refused.failure;
    // With another modifier it is another key.
    const HotkeyGrab shifted = grab_global_hotkey(HotkeyChord{HOTKEY_F1 + 8, false, false, true});
    EXPECT_TRUE(shifted.hotkey) << shifted.failure;
}

TEST_F(WinHotkeyTest, LettingGoFreesTheKeyForOthers)
{
    {
        const HotkeyGrab grab = grab_global_hotkey(HotkeyChord{HOTKEY_SCROLL_LOCK, true, false, false});
        ASSERT_TRUE(grab.hotkey) << grab.failure;
        HeldElsewhere other(MOD_NOREPEAT | MOD_CONTROL, VK_SCROLL);
        EXPECT_FALSE(other.registered()) << "ours while held";
    }
    HeldElsewhere other(MOD_NOREPEAT | MOD_CONTROL, VK_SCROLL);
    EXPECT_TRUE(other.registered()) << "free once let go";
}

}  // namespace
}  // namespace blankwatch
