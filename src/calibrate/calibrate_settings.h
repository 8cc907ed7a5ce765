#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/watch_settings.h"

namespace blankwatch {

struct CalibrateOptions;

// The rule pages are judged by, and where each of its values came from.
struct CalibrateRule {
    BlankRule rule;
    bool threshold_known = false;
    // Chinese, e.g. "BLANK_THRESHOLD 0.97（/home/u/.config/blankwatch/config.json）、…".
    std::string described;
    // Why the settings file that was found can't be used; empty when none was
    // needed or it could be read.
    std::string failure;
};

// Where blankwatch's settings are looked for: ./config.json first, then the
// file the launcher starts the program with ($XDG_CONFIG_HOME/blankwatch/config.json,
// else ~/.config/blankwatch/config.json).
std::vector<std::string> settings_places();

// The values the options give; the others from the first settings file that
// exists, and MARK_WINDOW and MARK_WINDOW_LIMIT from their defaults when no
// file gives them. A settings file is read only when an option is missing.
CalibrateRule calibrate_rule(const CalibrateOptions& options);

// "BLANK_THRESHOLD 0.97、MARK_WINDOW 12、MARK_WINDOW_LIMIT 0.18"
std::string rule_text(const BlankRule& rule);

// "./config.json、/home/u/.config/blankwatch/config.json"
std::string settings_places_text();

}  // namespace blankwatch
