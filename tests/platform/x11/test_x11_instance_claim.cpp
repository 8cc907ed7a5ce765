// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/session.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::EnvOverride;
using testing::XvfbServer;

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

TEST(InstanceClaim, AKilledHolderNeverBlocksTheNextStart)
{
    XvfbServer server;
    EnvOverride display("DISPLAY", server.display_name().c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        const std::unique_ptr<InstanceClaim> held = claim_desktop();
        const char answer = held ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y') << "the child took the claim";
    EXPECT_EQ(claim_desktop(), nullptr) << "held by the child";

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The server notices the closed connection on its own time: wait for it.
    std::unique_ptr<InstanceClaim> after;
    for (int tries = 0; tries < 500 && !after; ++tries) {
        after = claim_desktop();
        if (!after) {
            usleep(10000);
        }
    }
    EXPECT_NE(after, nullptr) << "the claim of a killed process is free again";
}

}  // namespace
}  // namespace blankwatch
