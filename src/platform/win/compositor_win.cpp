#include "platform/compositor.h"

namespace blankwatch {

// Desktop composition is always on from Windows 8 on.
bool desktop_blends_windows() { return true; }

}  // namespace blankwatch
