// Prints this process's desktop instance key, for test_win_session to compare
// with its own; a failure prints the message and exits with 1.
#include <cstdio>

#include "platform/platform_error.h"
#include "platform/session.h"

int main()
{
    try {
        std::fputs(blankwatch::desktop_instance_key().c_str(), stdout);
        return 0;
    } catch (const blankwatch::PlatformError& error) {
        std::fputs(error.what(), stdout);
        return 1;
    }
}
