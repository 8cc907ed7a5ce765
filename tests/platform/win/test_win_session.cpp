#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

// session_probe.exe beside this test, its standard output on a pipe.
class Probe {
public:
    Probe()
    {
        std::wstring path(MAX_PATH, L'\0');
        path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"session_probe.exe";
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&out_, &write_end, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = write_end;
        startup.hStdError = write_end;
        std::wstring command = L"\"" + path + L"\"";
        const BOOL started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                            nullptr, nullptr, &startup, &process_);
        CloseHandle(write_end);
        if (!started) {
            throw std::runtime_error("CreateProcessW failed for " + utf16_to_utf8(path));
        }
    }
    ~Probe()
    {
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 9);
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        CloseHandle(out_);
    }

    // Everything it has written so far, without waiting for more.
    std::string written_so_far()
    {
        std::string text;
        DWORD available = 0;
        while (PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!ReadFile(out_, chunk.data(), available, &got, nullptr) || got == 0) {
                break;
            }
            text.append(chunk, 0, got);
        }
        return text;
    }

    // Reads until `line` and its line break have come, or the probe has closed its output.
    bool read_until(const std::string& line, std::string& seen)
    {
        char buffer[256];
        DWORD got = 0;
        while (seen.find(line + "\r\n") == std::string::npos) {
            if (!ReadFile(out_, buffer, sizeof buffer, &got, nullptr) || got == 0) {
                return false;
            }
            seen.append(buffer, got);
        }
        return true;
    }

    DWORD id() const { return process_.dwProcessId; }

    // Its exit code once it has ended, within the time given.
    DWORD exit_code(std::chrono::seconds within)
    {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(within.count() * 1000)) != WAIT_OBJECT_0) {
            return STILL_ACTIVE;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE out_ = nullptr;
    PROCESS_INFORMATION process_{};
};

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK find_session_window(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && std::wstring(name) == L"blankwatch-session") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The top-level window through which the session tells the probe of its end: it is made on a thread of its own.
HWND session_window_of(DWORD process)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Search search{process, nullptr};
    while (search.found == nullptr && std::chrono::steady_clock::now() < give_up) {
        EnumWindows(find_session_window, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return search.found;
}

// Logging off, as the session does it: first the question to every top-level window, then the end. The program is
// asked to end only by the end itself, and the session's message returns only once the program has ended.
TEST(SessionEnd, AsksTheProgramToEndAndHoldsTheSessionUntilItHas)
{
    Probe probe;
    std::string seen;
    ASSERT_TRUE(probe.read_until("ready", seen)) << seen;
    const HWND window = session_window_of(probe.id());
    ASSERT_NE(window, nullptr) << "no hidden top-level window of the probe receives the session's messages";
    EXPECT_FALSE(IsWindowVisible(window));

    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 20'000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program never holds up the end of the session";
    // A session another program kept from ending goes on: so does the program.
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_BLOCK, 20'000, &answer), 0);
    EXPECT_EQ(probe.written_so_far(), "") << "asked to end by a question or a cancelled end";

    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30'000, &answer);
    seen = probe.written_so_far();
    EXPECT_EQ(seen, "asked\r\nended\r\n") << "the session went on before the program had ended";
    EXPECT_EQ(probe.exit_code(std::chrono::seconds(30)), 0u);
}

}  // namespace
}  // namespace blankwatch
