#include <dwmapi.h>

#include <memory>
#include <vector>

#include "platform/window_stack.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

bool intersects(const ScreenRegion& a, const RECT& b)
{
    return a.x < b.right && b.left < a.x + a.width && a.y < b.bottom && b.top < a.y + a.height;
}

// What the user sees of the window: without the invisible resize borders that
// GetWindowRect counts on Windows 10 and later.
RECT visible_rect(HWND window)
{
    RECT rect{};
    if (DwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &rect, sizeof rect) != S_OK) {
        GetWindowRect(window, &rect);
    }
    return rect;
}

bool shown(HWND window)
{
    if (!IsWindowVisible(window) || IsIconic(window)) {
        return false;
    }
    BOOL cloaked = FALSE;
    // Windows on another virtual desktop, or suspended store apps, are "visible" but not shown.
    if (DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked) == S_OK && cloaked) {
        return false;
    }
    // Click-through layers (shadows, notifications' glass) neither hide nor catch anything.
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT) == 0;
}

const OwnWindow* registered(HWND window, std::span<const OwnWindow> ours)
{
    for (const OwnWindow& own : ours) {
        if (own.id == reinterpret_cast<NativeWindow>(window)) {
            return &own;
        }
    }
    return nullptr;
}

bool made_here(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

WindowPlace place_of(HWND window)
{
    const RECT rect = visible_rect(window);
    return {reinterpret_cast<NativeWindow>(window), {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}};
}

// Every shown top-level window, top of the Z order first.
std::vector<HWND> stacked_windows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL {
            if (shown(window)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

class WinWindowStack final : public WindowStack {
public:
    WindowPlace window_at(const ScreenPoint& point, std::span<const OwnWindow> ours) override
    {
        const POINT at{point.x, point.y};
        if (HWND found = WindowFromPoint(at)) {
            HWND top = GetAncestor(found, GA_ROOT);
            if (top != nullptr && registered(top, ours) == nullptr && !made_here(top)) {
                return top == GetDesktopWindow() || top == GetShellWindow() ? WindowPlace{} : place_of(top);
            }
        }
        // One of ours is on top there (an overlay still closing): the next one down.
        const ScreenRegion pixel{point.x, point.y, 1, 1};
        for (HWND window : stacked_windows()) {
            if (intersects(pixel, visible_rect(window)) && registered(window, ours) == nullptr && !made_here(window)) {
                return window == GetShellWindow() ? WindowPlace{} : place_of(window);
            }
        }
        return {};
    }

    Covering covering(const WindowPlace& noted, const ScreenRegion& area, std::span<const OwnWindow> ours) override
    {
        HWND target = reinterpret_cast<HWND>(noted.id);
        if (target != nullptr && (!IsWindow(target) || !shown(target))) {
            return {Covering::Kind::gone, {}};
        }
        // Shifted by a few pixels, the window still lies under the place, but what it
        // shows there, and what a click there hits, is no longer what was noted.
        if (target != nullptr && place_of(target).area != noted.area) {
            return {Covering::Kind::moved, {}};
        }
        for (HWND window : stacked_windows()) {
            const RECT rect = visible_rect(window);
            if (window == target) {
                return intersects(area, rect) ? Covering{} : Covering{Covering::Kind::gone, {}};
            }
            if (!intersects(area, rect) || window == GetShellWindow()) {
                continue;
            }
            if (const OwnWindow* own = registered(window, ours)) {
                return {Covering::Kind::own_window, own->name};
            }
            if (made_here(window)) {
                return {Covering::Kind::own_window, "本程序的窗口"};
            }
            return {Covering::Kind::other_window, {}};
        }
        return {};
    }
};

}  // namespace

std::unique_ptr<WindowStack> open_window_stack() { return std::make_unique<WinWindowStack>(); }

}  // namespace blankwatch
