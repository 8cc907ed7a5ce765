#include <atomic>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/end_requests.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

std::function<void()>& end_request()
{
    static std::function<void()> request;
    return request;
}

std::atomic<bool> requested{false};

// The system calls this on a thread of its own.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (requested.exchange(true)) {
            std::_Exit(1);
        }
        end_request()();
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void catch_end_requests(std::function<void()> request)
{
    end_request() = std::move(request);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace blankwatch
