// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/session.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::EnvOverride;
using testing::open_test_display;
using testing::XvfbServer;

bool wait_for(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// One holder, a killed holder and a later start's request are in the shared
// claim suite; here what the X selection adds: the environment, another
// display, and clients that take the selection.
TEST(InstanceClaim, OneHolderPerDisplayWhateverTheEnvironment)
{
    XvfbServer server;
    EnvOverride display("DISPLAY", server.display_name().c_str());
    std::unique_ptr<InstanceClaim> first;
    {
        EnvOverride runtime("XDG_RUNTIME_DIR", "/tmp");
        first = claim_desktop();
        ASSERT_NE(first, nullptr);
    }
    // Another runtime folder or home is the same display.
    for (const char* runtime : {static_cast<const char*>(nullptr), "/nonexistent"}) {
        EnvOverride runtime_dir("XDG_RUNTIME_DIR", runtime);
        EnvOverride home("HOME", "/nonexistent");
        EXPECT_EQ(claim_desktop(), nullptr) << (runtime ? runtime : "(unset)");
    }
    // Another display is another desktop.
    XvfbServer other;
    {
        EnvOverride other_display("DISPLAY", other.display_name().c_str());
        EXPECT_NE(claim_desktop(), nullptr);
    }
    first.reset();
    EXPECT_NE(claim_desktop(), nullptr) << "a released claim can be taken again";
}

TEST(InstanceClaim, TakenByAnotherClientItIsTakenBackButNeverFromAnotherWatch)
{
    XvfbServer server;
    EnvOverride display("DISPLAY", server.display_name().c_str());
    const DisplayPtr other = open_test_display(server.display_name());
    const Atom selection = XInternAtom(other.get(), "_BLANKWATCH_WATCH", False);
    const Window squatter =
        XCreateSimpleWindow(other.get(), DefaultRootWindow(other.get()), 0, 0, 1, 1, 0, 0, 0);
    XStoreName(other.get(), squatter, "claim squatter");
    const auto owner = [&] { return XGetSelectionOwner(other.get(), selection); };

    std::unique_ptr<InstanceClaim> first = claim_desktop();
    ASSERT_NE(first, nullptr);
    const Window held = owner();
    EXPECT_TRUE(first->take_news().lost.empty());

    XSetSelectionOwner(other.get(), selection, squatter, CurrentTime);
    XSync(other.get(), False);
    EXPECT_TRUE(wait_for([&] { return first->take_news().lost.empty() && owner() == held; }))
        << "taken back from a client that is not a blankwatch: owner " << owner();

    // A later start is refused and sent to the watch, which hears it once.
    EXPECT_EQ(claim_desktop(), nullptr);
    EXPECT_TRUE(ask_claim_holder_forward().watch);
    int forwards = 0;
    EXPECT_TRUE(wait_for([&] { return (forwards += first->take_news().forward_requests) >= 1; }));
    EXPECT_EQ(forwards, 1);

    // Let go by the squatter and taken by a second watch before the first could
    // take it back: two watches now, which the first says and does not undo.
    XSetSelectionOwner(other.get(), selection, squatter, CurrentTime);
    XSetSelectionOwner(other.get(), selection, None, CurrentTime);
    XSync(other.get(), False);
    std::unique_ptr<InstanceClaim> second = claim_desktop();
    ASSERT_NE(second, nullptr);
    const Window second_owner = owner();
    std::string lost;
    EXPECT_TRUE(wait_for([&] { return !(lost = first->take_news().lost).empty(); }));
    EXPECT_NE(lost.find("另有一个试卷空白监控系统在运行"), std::string::npos) << lost;
    EXPECT_EQ(owner(), second_owner);
    // Once the second is gone, the first takes the claim again when it next tries.
    second.reset();
    EXPECT_TRUE(wait_for([&] { return first->take_news().lost.empty() && owner() == held; }));

    // Held by the squatter before any start: a start is refused, naming it.
    first.reset();
    EXPECT_TRUE(wait_for([&] { return owner() == None; }));
    XSetSelectionOwner(other.get(), selection, squatter, CurrentTime);
    XSync(other.get(), False);
    EXPECT_EQ(claim_desktop(), nullptr);
    const ClaimHolder holder = ask_claim_holder_forward();
    EXPECT_FALSE(holder.watch);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(squatter));
    EXPECT_NE(holder.other.find(id), std::string::npos) << holder.other;
    EXPECT_NE(holder.other.find("claim squatter"), std::string::npos) << holder.other;
}

}  // namespace
}  // namespace blankwatch
