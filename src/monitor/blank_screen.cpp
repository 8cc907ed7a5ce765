#include "monitor/blank_screen.h"

#include <stdexcept>
#include <utility>

namespace blankwatch {

bool is_blank_screen(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn,
                     PageDecision& decision, GrayFrame& frame)
{
    if (!turn) {
        throw std::invalid_argument("is_blank_screen needs the desktop's turn");
    }
    {
        // The verdict may take a while (longer with a sample); an overlay need not wait for it.
        const MonitorState::DesktopTurn held = std::move(turn);
        io.capture(region, frame);
    }
    return decision.is_blank(frame);
}

}  // namespace blankwatch
