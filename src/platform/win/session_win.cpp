#include <cwchar>
#include <string>

#include "platform/instance_key_text.h"
#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/dpi_awareness.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// The name of a window station or desktop, or "" when it can't be read.
std::string object_name(HANDLE object)
{
    if (object == nullptr) {
        return {};
    }
    DWORD bytes = 0;
    GetUserObjectInformationW(object, UOI_NAME, nullptr, 0, &bytes);
    if (bytes == 0) {
        return {};
    }
    std::wstring name(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!GetUserObjectInformationW(object, UOI_NAME, name.data(), bytes, &bytes)) {
        return {};
    }
    name.resize(wcsnlen(name.c_str(), name.size()));
    return utf16_to_utf8(name);
}

}  // namespace

void prepare_process_for_desktop()
{
    make_process_dpi_aware(system_dpi_awareness_calls());
}

void check_desktop_session()
{
    // A service or a session without a desktop has no screen to read.
    const ScreenRegion desktop = virtual_desktop();
    if (desktop.width <= 0 || desktop.height <= 0) {
        throw PlatformError("blankwatch 需要在有显示器的 Windows 桌面会话中运行：找不到可读取的屏幕。");
    }
}

std::string desktop_instance_key()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) {
        throw PlatformError("无法确定当前桌面：读取会话编号失败。" + describe_windows_error(GetLastError()));
    }
    // The desktop the process was started on and shows its windows on. The
    // input desktop would be the same but for a locked screen or a consent
    // prompt, and a start at such a moment must still find the first one.
    const std::string station = object_name(GetProcessWindowStation());
    const std::string desktop = object_name(GetThreadDesktop(GetCurrentThreadId()));
    if (station.empty() || desktop.empty()) {
        throw PlatformError("无法确定当前桌面：读取窗口站或桌面的名称失败。" + describe_windows_error(GetLastError()));
    }
    return "win-session-" + std::to_string(session) + "-" + instance_key_part(station) + "-" +
           instance_key_part(desktop);
}

}  // namespace blankwatch
