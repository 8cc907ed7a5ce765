#include "watch/screen_check.h"

#include <stdexcept>
#include <utility>

namespace blankwatch {

namespace {

void capture_in_turn(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn, GrayFrame& frame)
{
    if (!turn) {
        throw std::invalid_argument("is_blank_screen needs the desktop's turn");
    }
    {
        // The verdict may take a while (longer with a sample); an overlay need not wait for it.
        const MonitorState::DesktopTurn held = std::move(turn);
        io.capture(region, frame);
    }
}

}  // namespace

bool is_blank_screen(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn,
                     PageDecision& decision, GrayFrame& frame)
{
    capture_in_turn(region, io, std::move(turn), frame);
    return decision.is_blank(frame);
}

PageVerdict judge_screen(const ScreenRegion& region, DesktopIo& io, MonitorState::DesktopTurn turn,
                         PageDecision& decision, GrayFrame& frame)
{
    capture_in_turn(region, io, std::move(turn), frame);
    return decision.judge(frame);
}

}  // namespace blankwatch
