#include "platform/win/virtual_desktop.h"

#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT rect, LPARAM data)
{
    auto* monitors = reinterpret_cast<std::vector<ScreenRegion>*>(data);
    monitors->push_back({rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
    return TRUE;
}

}  // namespace

ScreenRegion virtual_desktop()
{
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::vector<ScreenRegion> monitor_rectangles()
{
    std::vector<ScreenRegion> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

std::vector<ScreenRegion> desktop_monitors() { return monitor_rectangles(); }

}  // namespace blankwatch
