#pragma once

namespace blankwatch {

// The settings the blank-page decision takes, as read from config.json.
struct BlankRule {
    double blank_threshold = 0.0;    // BLANK_THRESHOLD
    int mark_window = 12;            // MARK_WINDOW
    double mark_window_limit = 0.18; // MARK_WINDOW_LIMIT
};

// Paper is light: a region whose mean gray lies below this is a dark window, a
// dimmed page behind a dialog or an empty viewer, never a blank page. Blank
// scans measure 200 and more; dark window themes 30 to 60; a page under a
// half-black dimming layer about 127.
inline constexpr double DARK_MEAN_GRAY = 160.0;

}  // namespace blankwatch
