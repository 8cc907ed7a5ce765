#pragma once

class QWidget;

namespace blankwatch {

// Runs a local event loop until the shown window is on the screen. True once it
// is; false when it was hidden or closed first, or the window system never
// exposed it.
bool wait_until_exposed(QWidget& window);

}  // namespace blankwatch
