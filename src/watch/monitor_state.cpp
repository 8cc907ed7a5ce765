#include "watch/monitor_state.h"

#include <algorithm>
#include <cmath>

namespace blankwatch {

void MonitorState::add_own_window(const OwnWindow& window)
{
    std::vector<OwnWindow> windows = own_windows_.get();
    windows.push_back(window);
    own_windows_.set(windows);
}

std::vector<OwnWindow> MonitorState::own_windows() const { return own_windows_.get(); }

void MonitorState::stop()
{
    {
        std::lock_guard lock(mutex_);
        monitoring = false;
    }
    wake_.notify_all();
}

bool MonitorState::pause(double seconds)
{
    using clock = std::chrono::steady_clock;
    // In slices, so that even a huge interval never overflows the clock's ticks.
    constexpr double max_slice = 3600.0;
    double remaining = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    std::unique_lock lock(mutex_);
    while (monitoring.load() && remaining > 0.0) {
        const double slice = std::min(remaining, max_slice);
        const auto until = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(slice));
        wake_.wait_until(lock, until, [this] { return !monitoring.load(); });
        remaining -= slice;
    }
    return monitoring.load();
}

void MonitorState::enter_overlay()
{
    // Taking the desktop lock first means no capture or click is half done.
    std::lock_guard desktop(desktop_);
    std::lock_guard lock(mutex_);
    overlay_open_ = true;
    ++overlay_generation_;
}

void MonitorState::leave_overlay()
{
    {
        std::lock_guard lock(mutex_);
        overlay_open_ = false;
    }
    wake_.notify_all();
}

bool MonitorState::overlay_open() const
{
    std::lock_guard lock(mutex_);
    return overlay_open_;
}

bool MonitorState::kept_off() const
{
    std::lock_guard lock(mutex_);
    return overlay_open_ || paused_;
}

void MonitorState::set_paused(bool paused)
{
    if (paused) {
        std::lock_guard desktop(desktop_);
        std::lock_guard lock(mutex_);
        paused_ = true;
        ++overlay_generation_;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

bool MonitorState::paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

MonitorState::DesktopTurn MonitorState::desktop_turn()
{
    DesktopTurn turn;
    std::unique_lock desktop(desktop_);
    if (!kept_off()) {
        turn.lock_ = std::move(desktop);
    }
    return turn;
}

unsigned MonitorState::overlay_generation() const
{
    std::lock_guard lock(mutex_);
    return overlay_generation_;
}

bool MonitorState::wait_while_overlay_open()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !(overlay_open_ || paused_) || !monitoring.load(); });
    return monitoring.load();
}

}  // namespace blankwatch
