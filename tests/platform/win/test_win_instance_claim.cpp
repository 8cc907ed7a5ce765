#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/session.h"
#include "platform/win/windows_include.h"
#include "test_window.h"

namespace blankwatch {
namespace {

// claim_probe.exe: claims the desktop and says "claimed" or "refused"; with
// `hold` it keeps the claim until its input closes.
class Probe {
public:
    explicit Probe(bool hold) : child_(L"claim_probe.exe", hold ? L"hold" : L"", CREATE_NO_WINDOW) {}

    // Waits for the probe's answer.
    std::string answer() { return child_.read(7); }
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

}  // namespace
}  // namespace blankwatch
