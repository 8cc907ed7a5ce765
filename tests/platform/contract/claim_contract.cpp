#include <memory>
#include <string>

#include "desktop_driver.h"
#include "platform/session.h"

namespace blankwatch::contract {
namespace {

using ClaimContract = DesktopContract;

TEST_P(ClaimContract, OneHolderPerDesktop)
{
    std::unique_ptr<InstanceClaim> first = claim_desktop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(claim_desktop(), nullptr) << "a second claim in this process";
    EXPECT_EQ(driver().start_claim_probe("")->read(7), "refused") << "a second start";
    first.reset();
    EXPECT_EQ(driver().start_claim_probe("")->read(7), "claimed") << "a released claim can be taken again";
}

TEST_P(ClaimContract, AKilledHolderNeverBlocksTheNextStart)
{
    const auto holder = driver().start_claim_probe("hold");
    ASSERT_EQ(holder->read(7), "claimed");
    EXPECT_EQ(claim_desktop(), nullptr) << "held by the probe";
    holder->kill();
    // The system may notice the ended process on its own time.
    std::unique_ptr<InstanceClaim> after;
    EXPECT_TRUE(wait_until([&] { return (after = claim_desktop()) != nullptr; }))
        << "the claim of a killed process is free again";
}

TEST_P(ClaimContract, ALaterStartAsksTheHolderToComeForwardOnce)
{
    std::unique_ptr<InstanceClaim> claim = claim_desktop();
    ASSERT_NE(claim, nullptr);
    {
        const auto later = driver().start_claim_probe("forward");
        EXPECT_EQ(later->read(7), "refused");
        EXPECT_EQ(later->read(5), "asked");
    }
    // Heard as news on the claim's descriptor or as a native message of this
    // (the UI) thread's loop: once either way.
    int requests = 0;
    const auto native = [&](const char* type, const void* message) {
        const bool request = claim->is_forward_request(type, message);
        requests += request ? 1 : 0;
        return request;
    };
    const auto news = [&] {
        const ClaimNews heard = claim->take_news();
        EXPECT_TRUE(heard.lost.empty()) << heard.lost;
        requests += heard.forward_requests;
        return requests >= 1;
    };
    EXPECT_TRUE(wait_until(news, std::chrono::seconds(10), native));
    serve_for(std::chrono::milliseconds(200), native);
    news();
    EXPECT_EQ(requests, 1);
    // Without a holder nobody is asked.
    claim.reset();
    EXPECT_EQ(driver().start_claim_probe("forward")->read(7), "claimed");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktop, ClaimContract, ::testing::ValuesIn(driver_kinds()), kind_name);

}  // namespace blankwatch::contract
