#include <gtest/gtest.h>

#include "platform/session.h"
#include "platform/win/windows_include.h"
#include "manifest_settings.h"

namespace blankwatch {
namespace {

using AwarenessFn = int(WINAPI*)(HANDLE);
using ThreadContextFn = HANDLE(WINAPI*)();

// This test program is linked with blankwatch's own manifest.
TEST(ApplicationManifest, IsEmbeddedAndDeclaresPerMonitorAwareness)
{
    EXPECT_EQ(testing::manifest_setting(testing::settings_2016, L"dpiAwareness"), L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(testing::manifest_setting(testing::settings_2005, L"dpiAware"), L"true/pm");
}

TEST(ApplicationManifest, MakesTheProcessPerMonitorAwareBeforeAnyCall)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<ThreadContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_NE(context, nullptr);
    ASSERT_NE(awareness, nullptr);
    EXPECT_EQ(awareness(context()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE

    // The run-time chain accepts what the manifest set.
    EXPECT_NO_THROW(prepare_process_for_desktop());
    EXPECT_EQ(awareness(context()), 2);
}

}  // namespace
}  // namespace blankwatch
