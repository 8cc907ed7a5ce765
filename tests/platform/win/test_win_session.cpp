#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/session.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

struct Started {
    DWORD exit_code = 0;
    std::string out;
};

// Runs instance_key_probe.exe (next to this test), on the given desktop when
// one is named, and returns what it printed.
Started run_probe(const wchar_t* desktop = nullptr)
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"instance_key_probe.exe";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::wstring desktop_name = desktop != nullptr ? desktop : L"";
    startup.lpDesktop = desktop != nullptr ? desktop_name.data() : nullptr;
    std::wstring command = L"\"" + path + L"\"";
    PROCESS_INFORMATION process{};
    const BOOL created = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        throw std::runtime_error("CreateProcessW failed for " + utf16_to_utf8(path));
    }
    Started started;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        started.out.append(buffer, got);
    }
    CloseHandle(read_end);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &started.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return started;
}

bool is_file_name_text(const std::string& key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

TEST(DesktopInstanceKey, NamesTheSessionWindowStationAndDesktop)
{
    DWORD session = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    const std::string key = desktop_instance_key();
    // An interactive logon's desktop.
    EXPECT_EQ(key, "win-session-" + std::to_string(session) + "-WinSta0-Default");
    EXPECT_TRUE(is_file_name_text(key)) << key;
}

TEST(DesktopInstanceKey, ASecondStartAndAnotherThreadGetTheSameKey)
{
    const std::string key = desktop_instance_key();
    std::string on_thread;
    std::thread([&] { on_thread = desktop_instance_key(); }).join();
    EXPECT_EQ(on_thread, key);

    const Started second = run_probe();
    EXPECT_EQ(second.exit_code, 0u) << second.out;
    EXPECT_EQ(second.out, key);
}

TEST(DesktopInstanceKey, AStartOnAnotherDesktopGetsAnotherKey)
{
    HDESK other = CreateDesktopW(L"blankwatch-test", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ASSERT_NE(other, nullptr) << GetLastError();
    const Started there = run_probe(L"WinSta0\\blankwatch-test");
    CloseDesktop(other);
    EXPECT_EQ(there.exit_code, 0u) << there.out;
    EXPECT_NE(there.out, desktop_instance_key());
    EXPECT_TRUE(there.out.ends_with("-WinSta0-blankwatch_2Dtest")) << there.out;
    EXPECT_TRUE(is_file_name_text(there.out)) << there.out;
}

}  // namespace
}  // namespace blankwatch
