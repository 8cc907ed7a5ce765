#include "platform/win/send_input_click.h"

#include <cstdint>

#include "platform/platform_error.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

[[noreturn]] void fail(const ScreenPoint& point, const std::string& reason)
{
    throw PlatformError("无法在 " + to_string(point) + " 处点击：" + reason);
}

// Windows turns a normalised n back into origin + floor(n * size / 65536).
// Aiming at the pixel's centre, (2p + 1) * 65536 / (2 size), keeps the
// rounding error under half a pixel, so every pixel, corners included, is hit.
int normalise(int offset, int size)
{
    const std::int64_t scaled = (2 * std::int64_t{offset} + 1) * 65536 / (2 * std::int64_t{size});
    return static_cast<int>(scaled);
}

}  // namespace

NormalisedPoint normalise_to_desktop(const ScreenPoint& point, const ScreenRegion& desktop)
{
    const std::int64_t dx = std::int64_t{point.x} - desktop.x;
    const std::int64_t dy = std::int64_t{point.y} - desktop.y;
    if (desktop.width <= 0 || desktop.height <= 0 || dx < 0 || dy < 0 || dx >= desktop.width ||
        dy >= desktop.height) {
        fail(point, "该点不在桌面 " + to_string(desktop) + " 内。");
    }
    return {normalise(static_cast<int>(dx), desktop.width), normalise(static_cast<int>(dy), desktop.height)};
}

void SendInputClick::click_at(const ScreenPoint& point)
{
    const NormalisedPoint target = normalise_to_desktop(point, virtual_desktop());

    // With the buttons swapped for a left hand, the primary button is the right one.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const DWORD down = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    const DWORD up = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;

    INPUT inputs[3]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
    }
    inputs[0].mi.dx = target.x;
    inputs[0].mi.dy = target.y;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    inputs[1].mi.dwFlags = down;
    inputs[2].mi.dwFlags = up;

    const UINT sent = SendInput(3, inputs, sizeof(INPUT));
    if (sent != 3) {
        fail(point, "系统只接受了 " + std::to_string(sent) + " 个输入事件（应为 3 个），可能被其他程序阻止。" +
                        describe_windows_error(GetLastError()));
    }
}

}  // namespace blankwatch
