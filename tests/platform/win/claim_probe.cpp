// Tries this desktop's instance claim and prints "claimed" or "refused", for
// test_win_instance_claim to start beside its own claim. With "hold" it holds
// the claim until its standard input closes; with "forward", refused, it asks
// the holder to come forward, as a second start does, and prints "refused" and
// then "asked" or "nobody".
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform_error.h"
#include "platform/session.h"

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        const std::unique_ptr<blankwatch::InstanceClaim> claim = blankwatch::claim_desktop();
        std::fputs(claim ? "claimed" : "refused", stdout);
        std::fflush(stdout);
        if (mode == "forward" && !claim) {
            std::fputs(blankwatch::ask_claim_holder_forward().watch ? "asked" : "nobody", stdout);
            std::fflush(stdout);
        }
        if (mode == "hold" && claim) {
            while (std::fgetc(stdin) != EOF) {
            }
        }
        return 0;
    } catch (const blankwatch::PlatformError& error) {
        std::fputs(error.what(), stdout);
        return 1;
    }
}
