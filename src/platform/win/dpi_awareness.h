#pragma once

#include <functional>

namespace blankwatch {

// The calls that can make a process DPI aware, newest first. An empty
// function stands for one this Windows doesn't have. Each returns whether it
// succeeded.
struct DpiAwarenessCalls {
    std::function<bool()> set_per_monitor_v2;  // SetProcessDpiAwarenessContext, Windows 10 1703
    std::function<bool()> set_per_monitor;     // SetProcessDpiAwareness, Windows 8.1
    std::function<bool()> is_aware;            // whatever the process already is (manifest, earlier call)
    std::function<bool()> set_system_aware;    // SetProcessDPIAware, Windows Vista
};

enum class DpiAwarenessOutcome {
    per_monitor_v2,
    per_monitor,
    already_aware,
    system_aware,
};

// Tries the calls in order and stops at the first that succeeds. Throws
// PlatformError when the process ends up unaware: Windows would then scale
// every coordinate, and clicks would land beside their targets.
DpiAwarenessOutcome make_process_dpi_aware(const DpiAwarenessCalls& calls);

// The real calls, the newer ones looked up at run time so that older Windows
// still starts.
DpiAwarenessCalls system_dpi_awareness_calls();

}  // namespace blankwatch
