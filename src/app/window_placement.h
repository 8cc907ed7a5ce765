#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/screen_types.h"

class QWidget;

namespace blankwatch {

// Space kept free between a window of ours and the region or the zero point.
inline constexpr int PLACEMENT_GAP = 16;

// What a window of ours must leave free: the framed region and the zero point,
// each with PLACEMENT_GAP around it. Physical pixels.
struct KeepClear {
    ScreenRegion region;
    std::optional<ScreenPoint> point;
};

// Whether `window` (frame included) leaves `keep` free.
bool leaves_clear(const ScreenRegion& window, const KeepClear& keep);

// Where a window of `width` x `height` (frame included) goes beside the region:
// right of it, left, below or above, on the monitor holding most of the region
// first, then on the others; else in a corner of a monitor. Never over the
// region or the point; when no place leaves both free, the one over the point
// is never chosen and the least of the region is covered. `work_areas` are the
// monitors without their task bars. Returns the frame's top-left corner.
ScreenPoint place_beside(int width, int height, const KeepClear& keep, std::span<const ScreenRegion> work_areas);

// Where a small strip goes: a corner of a monitor's work area, the bottom right
// of the region's monitor first, clear of the region and the point.
ScreenPoint place_in_corner(int width, int height, const KeepClear& keep, std::span<const ScreenRegion> work_areas);

// The monitors' work areas in physical pixels, as the toolkit knows them.
std::vector<ScreenRegion> physical_work_areas();

// A top-level widget's frame in physical pixels, and its frame moved to a
// physical top-left corner. Before the window manager has framed it, the frame
// is guessed generously.
ScreenRegion physical_frame(const QWidget& window);
void move_frame_to(QWidget& window, const ScreenPoint& top_left);

}  // namespace blankwatch
