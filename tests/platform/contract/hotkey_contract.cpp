#include <chrono>
#include <memory>

#include "desktop_driver.h"

namespace blankwatch::contract {
namespace {

class HotkeyContract : public DesktopContract {
protected:
    // Presses of the key within the time, however the platform brings them:
    // read from its descriptor, or taken from this thread's native messages
    // as the toolkit's loop hands them to the filter.
    int presses_within(GlobalHotkey& hotkey, std::chrono::milliseconds deadline, int wanted)
    {
        int presses = 0;
        wait_until(
            [&] {
                if (hotkey.event_fd() >= 0) {
                    const int taken = hotkey.take_presses();
                    EXPECT_GE(taken, 0) << "the connection went";
                    presses += taken > 0 ? taken : 0;
                }
                return presses >= wanted;
            },
            deadline,
            [&](const char* type, const void* message) {
                if (hotkey.is_press(type, message)) {
                    ++presses;
                    return true;
                }
                return false;
            });
        return presses;
    }
};

TEST_P(HotkeyContract, APressOfTheKeyArrivesOnceAndOtherKeysNever)
{
    HotkeyGrab grab = grab_global_hotkey(HotkeyChord{HOTKEY_PAUSE});
    ASSERT_TRUE(grab.hotkey) << grab.failure;
    driver().press_key(HotkeyChord{HOTKEY_PAUSE});
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::seconds(10), 1), 1);
    driver().press_key(HotkeyChord{HOTKEY_F1 + 6});
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::milliseconds(300), 1), 0) << "F7 is another key";
    driver().press_key(HotkeyChord{HOTKEY_PAUSE});
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::seconds(10), 1), 1) << "pressed again";
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::milliseconds(300), 1), 0) << "each press counts once";
}

TEST_P(HotkeyContract, ModifiersArePartOfTheKey)
{
    HotkeyGrab grab = grab_global_hotkey(HotkeyChord{'P', true, true, false});
    ASSERT_TRUE(grab.hotkey) << grab.failure;
    driver().press_key(HotkeyChord{'P'});
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::milliseconds(300), 1), 0) << "P alone";
    driver().press_key(HotkeyChord{'P', true, true, false});
    EXPECT_EQ(presses_within(*grab.hotkey, std::chrono::seconds(10), 1), 1);
}

TEST_P(HotkeyContract, AKeyAnotherProgramHoldsIsReportedAsHeld)
{
    const HotkeyChord f9{HOTKEY_F1 + 8};
    const auto other = driver().hold_key_elsewhere(f9);
    ASSERT_TRUE(other->held());
    const HotkeyGrab refused = grab_global_hotkey(f9);
    EXPECT_FALSE(refused.hotkey);
    EXPECT_TRUE(refused.held_elsewhere) << refused.failure;
    // With another modifier it is another key.
    const HotkeyGrab shifted = grab_global_hotkey(HotkeyChord{HOTKEY_F1 + 8, false, false, true});
    EXPECT_TRUE(shifted.hotkey) << shifted.failure;
}

TEST_P(HotkeyContract, LettingGoFreesTheKeyForOthers)
{
    const HotkeyChord chord{HOTKEY_SCROLL_LOCK, true, false, false};
    {
        const HotkeyGrab grab = grab_global_hotkey(chord);
        ASSERT_TRUE(grab.hotkey) << grab.failure;
        EXPECT_FALSE(driver().hold_key_elsewhere(chord)->held()) << "ours while held";
    }
    EXPECT_TRUE(driver().hold_key_elsewhere(chord)->held()) << "free once let go";
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktop, HotkeyContract, ::testing::ValuesIn(driver_kinds()), kind_name);

}  // namespace blankwatch::contract
