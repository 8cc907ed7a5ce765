#include "platform/win/beep_tone_player.h"

#include <string>

#include "platform/platform_error.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// The range Beep accepts.
constexpr int lowest_hz = 37;
constexpr int highest_hz = 32767;

}  // namespace

void BeepTonePlayer::play(int frequency_hz, int duration_ms)
{
    if (frequency_hz < lowest_hz || frequency_hz > highest_hz || duration_ms <= 0) {
        throw PlatformError("无法播放提示音：频率 " + std::to_string(frequency_hz) + " Hz 或时长 " +
                            std::to_string(duration_ms) + " 毫秒无效（频率须在 37 到 32767 Hz 之间）。");
    }
    if (!Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(duration_ms))) {
        throw PlatformError("无法播放提示音（Beep 失败）。" + describe_windows_error(GetLastError()));
    }
}

}  // namespace blankwatch
