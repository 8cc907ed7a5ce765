#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>

#include "platform/session.h"
#include "platform/win/windows_include.h"
#include "test_window.h"

namespace blankwatch {
namespace {

// claim_probe.exe: claims the desktop and says "claimed" or "refused"; with
// `hold` it keeps the claim until its input closes.
// Calls `heard`, which serves this thread's messages itself, until it says yes.
bool pump_until_heard(const std::function<bool()>& heard)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!heard()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class Probe {
public:
    explicit Probe(bool hold) : Probe(hold ? L"hold" : L"") {}
    explicit Probe(const wchar_t* mode) : child_(L"claim_probe.exe", mode, CREATE_NO_WINDOW) {}

    // Waits for the probe's answer.
    std::string answer() { return child_.read(7); }
    std::string read(std::size_t length) { return child_.read(length); }
    void kill() { child_.kill(); }

private:
    testing::ChildProcess child_;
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

TEST(InstanceClaim, ALaterStartAsksTheHolderToComeForward)
{
    std::unique_ptr<InstanceClaim> claim = claim_desktop();
    ASSERT_NE(claim, nullptr);
    Probe later(L"forward");
    EXPECT_EQ(later.answer(), "refused");
    EXPECT_EQ(later.read(5), "asked");
    // The request comes as a message of this (the UI) thread's loop, once.
    int requests = 0;
    const auto heard = [&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            requests += claim->is_forward_request("windows_generic_MSG", &message) ? 1 : 0;
            DispatchMessageW(&message);
        }
        return requests > 0;
    };
    EXPECT_TRUE(pump_until_heard(heard));
    EXPECT_EQ(requests, 1);
    // Without a holder nobody is asked.
    claim.reset();
    Probe alone(L"forward");
    EXPECT_EQ(alone.answer(), "claimed");
}

}  // namespace
}  // namespace blankwatch
