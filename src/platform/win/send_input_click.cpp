#include "platform/win/send_input_click.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

std::string click_failed(const ScreenPoint& point) { return "无法在 " + to_string(point) + " 处点击："; }
std::string move_failed(const ScreenPoint& point) { return "无法把鼠标移到 " + to_string(point) + "："; }

[[noreturn]] void fail(const std::string& failed, const std::string& reason)
{
    throw PlatformError(failed + reason);
}

// Windows turns a normalised n back into origin + floor(n * size / 65536).
// Aiming at the pixel's centre, (2p + 1) * 65536 / (2 size), keeps the
// rounding error under half a pixel, so every pixel, corners included, is hit.
int normalise(int offset, int size)
{
    const std::int64_t scaled = (2 * std::int64_t{offset} + 1) * 65536 / (2 * std::int64_t{size});
    return static_cast<int>(scaled);
}

// Windows would move a pointer sent into a hole between monitors onto the
// nearest one and click there.
NormalisedPoint target_on_a_monitor(const ScreenPoint& point, const std::string& failed)
{
    const ScreenRegion desktop = virtual_desktop();
    const std::vector<ScreenRegion> monitors = monitor_rectangles();
    if (!on_a_monitor(point, monitors)) {
        fail(failed, "该点不在任何显示器上（虚拟桌面 " + to_string(desktop) + "，显示器 " + to_string(monitors) + "）。");
    }
    try {
        return normalise_to_desktop(point, desktop);
    } catch (const PlatformError&) {
        fail(failed, "该点不在桌面 " + to_string(desktop) + " 内。");
    }
}

INPUT absolute_move(const NormalisedPoint& target)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = target.x;
    input.mi.dy = target.y;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return input;
}

void send(const std::string& failed, std::vector<INPUT>& inputs)
{
    const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    if (sent != inputs.size()) {
        fail(failed, "系统只接受了 " + std::to_string(sent) + " 个输入事件（应为 " + std::to_string(inputs.size()) +
                         " 个），可能被其他程序阻止。" + describe_windows_error(GetLastError()));
    }
}

bool read_cursor(POINT& at) { return GetCursorPos(&at) != FALSE; }

// SendInput returns once the input is queued; the system moves the cursor a
// moment later. Waiting for it lets a read that follows see the new point. A
// user moving the mouse meanwhile ends the wait by the time limit.
void wait_until_cursor_at(const ScreenPoint& point)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    POINT at{};
    while (read_cursor(at) && (at.x != point.x || at.y != point.y) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

NormalisedPoint normalise_to_desktop(const ScreenPoint& point, const ScreenRegion& desktop)
{
    const std::int64_t dx = std::int64_t{point.x} - desktop.x;
    const std::int64_t dy = std::int64_t{point.y} - desktop.y;
    if (desktop.width <= 0 || desktop.height <= 0 || dx < 0 || dy < 0 || dx >= desktop.width ||
        dy >= desktop.height) {
        fail(click_failed(point), "该点不在桌面 " + to_string(desktop) + " 内。");
    }
    return {normalise(static_cast<int>(dx), desktop.width), normalise(static_cast<int>(dy), desktop.height)};
}

bool SendInputClick::click_at(const ScreenPoint& point)
{
    const std::string failed = click_failed(point);
    const NormalisedPoint target = target_on_a_monitor(point, failed);

    // With the buttons swapped for a left hand, the primary button is the right one.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    std::vector<INPUT> inputs(3);
    inputs[0] = absolute_move(target);
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    inputs[2].type = INPUT_MOUSE;
    inputs[2].mi.dwFlags = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    send(failed, inputs);
    wait_until_cursor_at(point);
    // The system takes one SendInput batch in whole, with none of the user's input
    // in between: with all three accepted, press and release were at the point.
    return true;
}

void SendInputClick::move_pointer(const ScreenPoint& point)
{
    const std::string failed = move_failed(point);
    std::vector<INPUT> inputs{absolute_move(target_on_a_monitor(point, failed))};
    send(failed, inputs);
    wait_until_cursor_at(point);
}

ScreenPoint SendInputClick::pointer_position()
{
    POINT at{};
    if (!read_cursor(at)) {
        const DWORD error = GetLastError();
        std::string reason;
        if (error == ERROR_ACCESS_DENIED) {
            reason = "屏幕已锁定，或正显示安全桌面（例如用户账户控制的确认窗口）。";
        }
        fail("无法读取鼠标位置：", reason + describe_windows_error(error));
    }
    return {at.x, at.y};
}

}  // namespace blankwatch
