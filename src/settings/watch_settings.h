#pragma once

#include <optional>
#include <string>

#include "platform/screen_types.h"

namespace blankwatch {

inline constexpr double DEFAULT_SETTLE_TIME = 1.0;
// Longer than anyone waits on one page before turning it.
inline constexpr double MAX_SETTLE_TIME = 30.0;
inline constexpr int DEFAULT_MARK_WINDOW = 12;
// Chosen on the seeded page set and typed glyphs at 1920x1080 (see the README).
inline constexpr double DEFAULT_MARK_WINDOW_LIMIT = 0.18;
inline constexpr int MIN_MARK_WINDOW = 4;
inline constexpr int MAX_MARK_WINDOW = 256;

// Bound by no common browser or office program, and named for what it does.
inline constexpr const char* DEFAULT_PAUSE_HOTKEY = "Pause";

// What the blank-page decision reads.
struct BlankRule {
    double blank_threshold = 0.0;                          // "BLANK_THRESHOLD", required, in (0, 1)
    int mark_window = DEFAULT_MARK_WINDOW;                 // "MARK_WINDOW", optional, integer pixels, 4..256
    double mark_window_limit = DEFAULT_MARK_WINDOW_LIMIT;  // "MARK_WINDOW_LIMIT", optional, in (0, 1]
};

// The run-wide values of the settings file: what the window, the worker and
// the decision go by for the whole run.
struct WatchSettings {
    BlankRule rule;
    std::optional<ScreenPoint> zero_score_position;   // "ZERO_SCORE_POSITION", absent when the key is absent
    double check_interval = 0.0;                      // "CHECK_INTERVAL", required, finite, >= 0, seconds between checks
    double settle_time = DEFAULT_SETTLE_TIME;         // "SETTLE_TIME", optional, 0 to MAX_SETTLE_TIME: seconds a
                                                      // frame must stay unchanged before it may count as blank
    std::string pause_hotkey = DEFAULT_PAUSE_HOTKEY;  // "PAUSE_HOTKEY", optional, QKeySequence portable text
};

}  // namespace blankwatch
