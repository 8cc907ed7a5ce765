#pragma once

// The constants every measure of the decision shares.

namespace blankwatch {

// Paper is light: a region whose mean gray lies below this is a dark window, a
// dimmed page behind a dialog or an empty viewer, never a blank page. Blank
// scans measure 200 and more; dark window themes 30 to 60; a page under a
// half-black dimming layer about 127.
inline constexpr double DARK_MEAN_GRAY = 160.0;

}  // namespace blankwatch
