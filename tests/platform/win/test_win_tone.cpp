#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "platform/desktop_parts.h"
#include "platform/platform_error.h"
#include "platform/win/beep_tone_player.h"

namespace blankwatch {
namespace {

TEST(BeepTonePlayer, TheWorkersToneReportsSuccess)
{
    BeepTonePlayer tone;
    EXPECT_NO_THROW(tone.play(2000, 500));
}

TEST(BeepTonePlayer, PlaysOnAThreadOtherThanTheOneThatMadeIt)
{
    BeepTonePlayer tone;
    std::string failure = "not played";
    std::thread([&] {
        try {
            tone.play(2000, 100);
            tone.play(1000, 100);
            failure.clear();
        } catch (const PlatformError& error) {
            failure = error.what();
        }
    }).join();
    EXPECT_EQ(failure, "");
}

TEST(BeepTonePlayer, ValuesBeepCannotPlayAreRefusedWithAChineseMessage)
{
    BeepTonePlayer tone;
    for (const auto& [hz, ms] : {std::pair{36, 500}, std::pair{32768, 500}, std::pair{0, 500},
                                 std::pair{-2000, 500}, std::pair{2000, 0}, std::pair{2000, -1}}) {
        try {
            tone.play(hz, ms);
            ADD_FAILURE() << hz << " Hz, " << ms << " ms played";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("无法播放提示音"), std::string::npos) << error.what();
        }
    }
}

TEST(DesktopParts, OpensTheWindowsCaptureClickAndTone)
{
    const DesktopParts io = open_desktop_parts();
    EXPECT_NE(dynamic_cast<BeepTonePlayer*>(io.tone.get()), nullptr);
    ASSERT_NE(io.capture, nullptr);
    ASSERT_NE(io.click, nullptr);
    const BgrxFrame frame = io.capture->capture({0, 0, 8, 4});
    EXPECT_EQ(frame.width, 8);
    EXPECT_EQ(frame.height, 4);
}

}  // namespace
}  // namespace blankwatch
