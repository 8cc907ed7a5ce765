#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_types.h"
#include "platform/window_stack.h"
#include "watch/gray_frame.h"

namespace blankwatch {

class BlankSample;
struct NamedSample;

// The name the current blank sample was saved or chosen under (empty: not
// saved). It names that sample only: read between two updates, it names none.
struct SampleName {
    std::weak_ptr<const BlankSample> sample;
    std::string name;
};

// A value the UI thread replaces while a worker reads it: always copied whole
// under the lock, so a reader never sees half of one update and half of another.
template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(const T& value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// A frame that got its zero, kept from one worker to the next: Stop and Start
// over that same frame must not zero it again. Its pixels never change.
struct ZeroedFrame {
    ScreenRegion region;
    std::shared_ptr<const GrayFrame> frame;
};

// The window that showed the region when it was framed, or the point when it was
// picked, and where it lay (id 0: the bare desktop). Nothing noted: nothing is checked.
using NotedWindow = std::optional<WindowPlace>;

// Shared by the control window and its workers; held by both so neither outlives it.
class MonitorState {
public:
    std::atomic<bool> monitoring{false};
    // Reset by the UI thread before a worker starts, then changed only by the worker.
    int blank_count = 0;

    // Replaced by the UI thread, read whole by the worker at every check and click.
    // The point is absent until the user has picked one or the file names one.
    Guarded<ScreenRegion> SCREEN_REGION;
    Guarded<std::optional<ScreenPoint>> ZERO_SCORE_POSITION;
    // A blank page of the question being marked, taken from the region; empty
    // until the user sets one, and cleared with every new region.
    Guarded<std::shared_ptr<const BlankSample>> BLANK_SAMPLE;
    Guarded<SampleName> BLANK_SAMPLE_NAME;
    // "自动选择题目": the saved questions whose samples fit the region, among
    // which each settled page chooses its own; null while the option is off.
    Guarded<std::shared_ptr<const std::vector<NamedSample>>> QUESTION_SAMPLES;

    // Noted by the UI thread where the region is framed and the point picked; each
    // is replaced together with its region or point.
    Guarded<NotedWindow> region_window;
    Guarded<NotedWindow> point_window;
    // The program's own top-level windows, registered by the UI thread: they never
    // count as what shows the page, and a status names them when they cover it.
    void add_own_window(const OwnWindow& window);
    std::vector<OwnWindow> own_windows() const;

    // The last frame zeroed, by any worker; written only by the running worker.
    Guarded<std::shared_ptr<const ZeroedFrame>> last_zeroed;

    // Stop: clears the flag and cuts the worker's pause short.
    void stop();

    // The worker's pause; returns early (false) once monitoring is cleared.
    bool pause(double seconds);

    // The UI thread opens an overlay only between the worker's desktop actions:
    // this waits for a capture or click in progress, then keeps the worker off
    // the desktop until leave_overlay().
    void enter_overlay();
    void leave_overlay();
    bool overlay_open() const;
    // The pause key's pause: like an overlay, it keeps the worker off the desktop
    // (waiting for a capture or click in progress) and what was seen before it must
    // settle anew; but the run, its count and its record go on.
    void set_paused(bool paused);
    bool paused() const;

    // Held by the worker across one capture, or one confirm-and-click. Empty when an
    // overlay is open or the watch is paused: then the worker must not touch the desktop.
    class DesktopTurn {
    public:
        explicit operator bool() const { return lock_.owns_lock(); }

    private:
        friend class MonitorState;
        std::unique_lock<std::mutex> lock_;
    };
    DesktopTurn desktop_turn();

    // Blocks the worker while an overlay is open or the watch is paused; false once
    // monitoring is cleared.
    bool wait_while_overlay_open();
    // Counts the overlays opened so far: when it moved, what the region showed
    // before is no longer known to have stayed.
    unsigned overlay_generation() const;

private:
    bool kept_off() const;  // an overlay is open or the watch is paused

    Guarded<std::vector<OwnWindow>> own_windows_;
    mutable std::mutex mutex_;  // guards overlay_open_ and the wake-ups
    std::condition_variable wake_;
    bool overlay_open_ = false;
    bool paused_ = false;
    unsigned overlay_generation_ = 0;
    std::mutex desktop_;  // held for each of the worker's desktop actions
};

}  // namespace blankwatch
