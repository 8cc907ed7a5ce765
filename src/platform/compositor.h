#pragma once

namespace blankwatch {

// Whether the desktop blends translucent windows with what lies beneath them.
// Without it, window opacity does nothing and an overlay would hide the screen.
bool desktop_blends_windows();

}  // namespace blankwatch
