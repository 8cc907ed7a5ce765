#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/dpi_awareness.h"
#include "platform/win/windows_include.h"
#include "manifest_settings.h"

namespace blankwatch {
namespace {

// Which of the calls a Windows has and what each answers.
enum class Call { missing, fails, succeeds };

struct ChainCase {
    const char* name;
    Call v2;
    Call v1;
    Call is_aware;
    Call system;
    bool throws;
    DpiAwarenessOutcome outcome;
    std::string calls;  // the calls made, in order
};

class DpiChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DpiChainTest, TriesTheCallsNewestFirstAndStopsAtTheFirstSuccess)
{
    const ChainCase& c = GetParam();
    std::string made;
    auto call = [&made](Call kind, char tag) -> std::function<bool()> {
        if (kind == Call::missing) {
            return {};
        }
        return [&made, kind, tag] {
            made += tag;
            return kind == Call::succeeds;
        };
    };
    const DpiAwarenessCalls calls{call(c.v2, '2'), call(c.v1, '1'), call(c.is_aware, '?'), call(c.system, 's')};

    if (c.throws) {
        EXPECT_THROW(make_process_dpi_aware(calls), PlatformError);
    } else {
        EXPECT_EQ(make_process_dpi_aware(calls), c.outcome);
    }
    EXPECT_EQ(made, c.calls);
}

using enum Call;
using Outcome = DpiAwarenessOutcome;

INSTANTIATE_TEST_SUITE_P(
    Windows, DpiChainTest,
    ::testing::Values(
        ChainCase{"windows10_1703", succeeds, succeeds, succeeds, succeeds, false, Outcome::per_monitor_v2, "2"},
        ChainCase{"manifest_already_set_it", fails, fails, succeeds, succeeds, false, Outcome::already_aware,
                  "21?"},
        ChainCase{"windows8_1", missing, succeeds, succeeds, succeeds, false, Outcome::per_monitor, "1"},
        ChainCase{"v2_refused_v1_works", fails, succeeds, succeeds, succeeds, false, Outcome::per_monitor, "21"},
        ChainCase{"windows7", missing, missing, fails, succeeds, false, Outcome::system_aware, "?s"},
        ChainCase{"unaware_after_refusals", fails, fails, fails, succeeds, false, Outcome::system_aware, "21?s"},
        ChainCase{"nothing_works", fails, fails, fails, fails, true, Outcome::system_aware, "21?s"},
        ChainCase{"nothing_there", missing, missing, missing, missing, true, Outcome::system_aware, ""}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

using AwarenessFn = int(WINAPI*)(HANDLE);
using ThreadContextFn = HANDLE(WINAPI*)();

// The thread's awareness: 0 unaware, 1 system, 2 per monitor; -1 when this
// Windows can't tell.
int current_awareness()
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto context = reinterpret_cast<ThreadContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (context == nullptr || awareness == nullptr) {
        return -1;
    }
    return awareness(context());
}

// This test program carries no manifest; on Windows it starts unaware.
TEST(PrepareProcessForDesktop, LeavesTheProcessPerMonitorAware)
{
    ASSERT_FALSE(testing::manifest_setting(testing::settings_2016, L"dpiAwareness"));
    const int before = current_awareness();
    if (before < 0) {
        GTEST_SKIP() << "no awareness query on this system";
    }
    ASSERT_NO_THROW(prepare_process_for_desktop());
    EXPECT_EQ(current_awareness(), 2) << "was " << before;
    EXPECT_TRUE(IsProcessDPIAware());
    // Once set, the newer calls refuse; the chain still succeeds.
    EXPECT_NO_THROW(prepare_process_for_desktop());
    EXPECT_EQ(current_awareness(), 2);
}

}  // namespace
}  // namespace blankwatch
