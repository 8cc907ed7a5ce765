#include "platform/win/dpi_awareness.h"

#include "platform/platform_error.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// Declared here rather than taken from the SDK, whose headers offer them only
// for newer WINVER values. The context is a handle, so a HANDLE has its layout.
using SetContextFn = BOOL(WINAPI*)(HANDLE);
using GetThreadContextFn = HANDLE(WINAPI*)();
using AwarenessFromContextFn = int(WINAPI*)(HANDLE);
using SetAwarenessFn = HRESULT(WINAPI*)(int);
using GetAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);

const HANDLE per_monitor_aware_v2_context = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
constexpr int process_per_monitor_dpi_aware = 2;
constexpr int awareness_unaware = 0;

template <typename Fn>
Fn find_function(const wchar_t* module_name, const char* name, bool load)
{
    HMODULE module = load ? LoadLibraryW(module_name) : GetModuleHandleW(module_name);
    if (module == nullptr) {
        return nullptr;
    }
    // Through void*, the one cast from FARPROC that both GCC and MSVC take silently.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DpiAwarenessOutcome make_process_dpi_aware(const DpiAwarenessCalls& calls)
{
    if (calls.set_per_monitor_v2 && calls.set_per_monitor_v2()) {
        return DpiAwarenessOutcome::per_monitor_v2;
    }
    if (calls.set_per_monitor && calls.set_per_monitor()) {
        return DpiAwarenessOutcome::per_monitor;
    }
    // Both refuse once the awareness is set, by the manifest for one.
    if (calls.is_aware && calls.is_aware()) {
        return DpiAwarenessOutcome::already_aware;
    }
    if (calls.set_system_aware && calls.set_system_aware()) {
        return DpiAwarenessOutcome::system_aware;
    }
    throw PlatformError(
        "无法让 blankwatch 按屏幕的实际像素工作（设置 DPI 感知失败）。"
        "在缩放不是 100% 的显示器上，截图和点击的位置都会出错，因此程序不能继续。");
}

DpiAwarenessCalls system_dpi_awareness_calls()
{
    // user32 is always loaded; shcore may have to be.
    const auto set_context = find_function<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext", false);
    const auto get_thread_context =
        find_function<GetThreadContextFn>(L"user32.dll", "GetThreadDpiAwarenessContext", false);
    const auto awareness_from_context =
        find_function<AwarenessFromContextFn>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext", false);
    const auto set_awareness = find_function<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness", true);
    const auto get_awareness = find_function<GetAwarenessFn>(L"shcore.dll", "GetProcessDpiAwareness", true);

    DpiAwarenessCalls calls;
    if (set_context != nullptr) {
        calls.set_per_monitor_v2 = [set_context] { return set_context(per_monitor_aware_v2_context) != FALSE; };
    }
    if (set_awareness != nullptr) {
        calls.set_per_monitor = [set_awareness] {
            return SUCCEEDED(set_awareness(process_per_monitor_dpi_aware));
        };
    }
    calls.is_aware = [get_thread_context, awareness_from_context, get_awareness] {
        if (get_thread_context != nullptr && awareness_from_context != nullptr) {
            return awareness_from_context(get_thread_context()) > awareness_unaware;
        }
        int awareness = awareness_unaware;
        if (get_awareness != nullptr && SUCCEEDED(get_awareness(nullptr, &awareness))) {
            return awareness > awareness_unaware;
        }
        return IsProcessDPIAware() != FALSE;
    };
    calls.set_system_aware = [] { return SetProcessDPIAware() != FALSE; };
    return calls;
}

}  // namespace blankwatch
