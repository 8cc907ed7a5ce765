#pragma once

#include <optional>
#include <string>

#include "platform/win/windows_include.h"

namespace blankwatch::testing {

// A windowsSettings value of this program's own manifest as Windows read it,
// or nothing when the manifest doesn't have it.
inline std::optional<std::wstring> manifest_setting(const wchar_t* settings_namespace, const wchar_t* name)
{
    using QueryFn = BOOL(WINAPI*)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T, SIZE_T*);
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
    if (query == nullptr) {
        return std::nullopt;
    }
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (!query(0, nullptr, settings_namespace, name, value, 256, &written)) {
        return std::nullopt;
    }
    return std::wstring(value);
}

inline constexpr const wchar_t* settings_2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
inline constexpr const wchar_t* settings_2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

}  // namespace blankwatch::testing
