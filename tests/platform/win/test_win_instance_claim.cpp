#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/session.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

// claim_probe.exe (next to this test), started with pipes for its input and output.
class Probe {
public:
    explicit Probe(bool hold)
    {
        std::wstring path(MAX_PATH, L'\0');
        path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"claim_probe.exe";

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr;
        HANDLE child_out = nullptr;
        if (!CreatePipe(&out_, &child_out, &inherit, 0) || !CreatePipe(&child_in, &in_, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = child_out;
        std::wstring command = L"\"" + path + L"\"" + (hold ? L" hold" : L"");
        const BOOL created = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                            nullptr, nullptr, &startup, &process_);
        CloseHandle(child_in);
        CloseHandle(child_out);
        if (!created) {
            throw std::runtime_error("CreateProcessW failed for " + utf16_to_utf8(path));
        }
    }
    ~Probe()
    {
        CloseHandle(in_);
        CloseHandle(out_);
        if (process_.hProcess != nullptr) {
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }

    // Waits for the probe's answer, "claimed" or "refused".
    std::string answer()
    {
        char buffer[256];
        DWORD got = 0;
        if (!ReadFile(out_, buffer, 7, &got, nullptr)) {
            return {};
        }
        return std::string(buffer, got);
    }

    void kill() { TerminateProcess(process_.hProcess, 9); WaitForSingleObject(process_.hProcess, INFINITE); }

private:
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;
    PROCESS_INFORMATION process_{};
};

TEST(InstanceClaim, OneHolderPerSession)
{
    std::unique_ptr<InstanceClaim> first = claim_desktop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(claim_desktop(), nullptr) << "a second claim in this process";
    {
        Probe probe(false);
        EXPECT_EQ(probe.answer(), "refused");
    }
    first.reset();
    Probe probe(false);
    EXPECT_EQ(probe.answer(), "claimed") << "a released claim can be taken again";
}

TEST(InstanceClaim, AKilledHolderNeverBlocksTheNextStart)
{
    Probe holder(true);
    ASSERT_EQ(holder.answer(), "claimed");
    EXPECT_EQ(claim_desktop(), nullptr) << "held by the probe";
    holder.kill();
    EXPECT_NE(claim_desktop(), nullptr) << "the claim of a killed process is free again";
}

}  // namespace
}  // namespace blankwatch
