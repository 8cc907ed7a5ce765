#include "monitor/monitor_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/run_values.h"

namespace blankwatch {

std::string blank_count_text(int count)
{
    return "空白卷数量: " + std::to_string(count);
}

void check_pause_seconds(double seconds)
{
    if (std::isfinite(seconds) && seconds >= 0.0) {
        return;
    }
    std::ostringstream value;
    value << seconds;
    throw std::invalid_argument("检查间隔 CHECK_INTERVAL 无效: " + value.str() +
                                "，必须是不小于 0 的有限秒数，监控已停止");
}

void sleep_seconds(double seconds)
{
    check_pause_seconds(seconds);
    // In slices, so that even a huge interval never overflows the clock's integer ticks.
    constexpr double max_slice = 3600.0;
    double remaining = seconds;
    while (remaining > 0.0) {
        const double slice = std::min(remaining, max_slice);
        std::this_thread::sleep_for(std::chrono::duration<double>(slice));
        remaining -= slice;
    }
}

void monitor_loop(MonitorState& state, MonitorIo& io,
                  const std::function<void(const std::string& count_text)>& post_count_text)
{
    while (state.monitoring.load()) {
        const ScreenRegion region = SCREEN_REGION.get();
        if (io.is_blank(region)) {
            ++state.blank_count;
            post_count_text(blank_count_text(state.blank_count));
            io.tone();
            // Read only now, so a point picked during this check is the one clicked.
            io.click(ZERO_SCORE_POSITION.get());
        }
        const double interval = CHECK_INTERVAL;
        check_pause_seconds(interval);
        io.sleep(interval);
    }
}

}  // namespace blankwatch
