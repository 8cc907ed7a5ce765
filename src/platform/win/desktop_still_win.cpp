#include "platform/desktop_still.h"

namespace blankwatch {

// Windows' desktop composes windows, so an overlay there needs no still; where
// it does, the overlay reads the screen itself.
std::future<DesktopStill> start_reading_desktop()
{
    std::promise<DesktopStill> nothing;
    nothing.set_value(DesktopStill{});
    return nothing.get_future();
}

}  // namespace blankwatch
