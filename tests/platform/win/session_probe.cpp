// Waits to be asked to end by the session, for test_win_session: prints
// "ready" once it listens, "asked" when asked, and "ended" just before it
// returns, after a pause as long as a click in progress might take.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/process.h"

int main()
{
    std::atomic<bool> asked{false};
    blankwatch::catch_end_requests([&asked] { asked = true; });
    blankwatch::print_line("ready");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!asked && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!asked) {
        return 2;
    }
    blankwatch::print_line("asked");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    blankwatch::print_line("ended");
    return 0;
}
