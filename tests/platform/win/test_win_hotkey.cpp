// Presses, modifiers and keys held by others are in the shared hot key suite;
// here how a press reaches the toolkit on Windows: as a message of the UI
// thread, which only the Windows message type names carry.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/global_hotkey.h"
#include "platform/session.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

TEST(WinHotkey, APressIsAMessageOfThisThreadUnderTheWindowsTypeNamesOnly)
{
    prepare_process_for_desktop();
    HotkeyGrab grab = grab_global_hotkey(HotkeyChord{HOTKEY_PAUSE});
    ASSERT_TRUE(grab.hotkey) << grab.failure;
    EXPECT_EQ(grab.hotkey->event_fd(), -1) << "no descriptor to wait on";
    EXPECT_EQ(grab.hotkey->take_presses(), 0);

    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_PAUSE;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));

    int generic = 0;
    int dispatcher = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (generic == 0 && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            EXPECT_FALSE(grab.hotkey->is_press("xcb_generic_event_t", &msg));
            EXPECT_FALSE(grab.hotkey->is_press(nullptr, &msg));
            dispatcher += grab.hotkey->is_press("windows_dispatcher_MSG", &msg) ? 1 : 0;
            if (grab.hotkey->is_press("windows_generic_MSG", &msg)) {
                ++generic;
                continue;
            }
            DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(generic, 1);
    EXPECT_EQ(dispatcher, 1) << "the dispatcher's name for the same message";
    EXPECT_FALSE(grab.hotkey->is_press("windows_generic_MSG", nullptr));
}

}  // namespace
}  // namespace blankwatch
