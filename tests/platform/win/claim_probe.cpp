// Tries this desktop's instance claim and prints "claimed" or "refused", for
// test_win_instance_claim to start beside its own claim. With an argument it
// holds the claim until its standard input closes.
#include <cstdio>
#include <memory>

#include "platform/platform_error.h"
#include "platform/session.h"

int main(int argc, char**)
{
    try {
        const std::unique_ptr<blankwatch::InstanceClaim> claim = blankwatch::claim_desktop();
        std::fputs(claim ? "claimed" : "refused", stdout);
        std::fflush(stdout);
        if (argc > 1 && claim) {
            while (std::fgetc(stdin) != EOF) {
            }
        }
        return 0;
    } catch (const blankwatch::PlatformError& error) {
        std::fputs(error.what(), stdout);
        return 1;
    }
}
