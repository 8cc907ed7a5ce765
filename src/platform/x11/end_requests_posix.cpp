#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/end_requests.h"

namespace blankwatch {

void catch_end_requests(std::function<void()> request)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Blocked here, and so in every thread made from now on: only the waiting
    // thread below takes them, and never in the middle of a worker's click.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, request = std::move(request)] {
        bool requested = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) {
                continue;
            }
            if (requested) {
                std::fflush(stdout);
                std::_Exit(128 + signal);
            }
            requested = true;
            request();
        }
    }).detach();
}

}  // namespace blankwatch
