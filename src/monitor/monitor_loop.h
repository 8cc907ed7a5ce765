#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/screen_types.h"

namespace blankwatch {

// Shared by the control window and its worker; held by both so neither outlives it.
struct MonitorState {
    std::atomic<bool> monitoring{false};
    // Reset by the UI thread before a worker starts, then changed only by the worker.
    int blank_count = 0;
};

// What one worker does to the desktop. The real one captures, beeps and clicks;
// tests pass fakes.
class MonitorIo {
public:
    virtual ~MonitorIo() = default;
    virtual bool is_blank(const ScreenRegion& region) = 0;
    virtual void tone() = 0;  // 2000 Hz for 500 ms, returns when it has ended
    virtual void click(const ScreenPoint& point) = 0;
    // Only ever called with a finite, non-negative number of seconds.
    virtual void sleep(double seconds) = 0;
};

// The worker: check SCREEN_REGION, count/post/tone/click ZERO_SCORE_POSITION on a
// blank page, pause CHECK_INTERVAL, until state.monitoring is false. A failure of a
// cycle (including an invalid interval) is thrown to the caller.
void monitor_loop(MonitorState& state, MonitorIo& io,
                  const std::function<void(const std::string& count_text)>& post_count_text);

// "空白卷数量: N"
std::string blank_count_text(int count);

// Throws std::invalid_argument (Chinese message) unless seconds is finite and >= 0.
void check_pause_seconds(double seconds);

// Sleeps the calling thread for a fractional number of seconds, after check_pause_seconds.
void sleep_seconds(double seconds);

// The real desktop, opened on the calling (worker) thread. Throws on failure.
std::unique_ptr<MonitorIo> open_desktop_monitor_io();

}  // namespace blankwatch
