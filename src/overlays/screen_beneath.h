#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QPixmap>

#include "platform/desktop_still.h"

class QScreen;
class QWidget;

namespace blankwatch {

// How long, at most, to wait for the owners of the windows beneath to repaint
// what a hidden window covered.
inline constexpr int OVERLAY_REPAINT_LIMIT_MS = 300;
inline constexpr int SAMPLE_REPAINT_LIMIT_MS = 500;

// Hides those of `windows` that are visible, waits until what they covered has
// been repainted (or `limit_ms` has passed), runs `while_hidden`, and puts them
// back where they were, also when it throws.
void with_windows_hidden(const std::vector<QWidget*>& windows, int limit_ms, const std::function<void()>& while_hidden);

// Still images of `screens`, one each in that order, as they look without the
// program's own windows: the visible ones are hidden for the grab and put back
// where they were afterwards. A still is null where the screen can't be read.
std::vector<QPixmap> grab_screens_beneath(const QList<QScreen*>& screens);

// What `screens` show of `still`, a still of the whole desktop, one each in
// that order and as grab_screens_beneath() gives them; nothing when one of them
// doesn't lie wholly inside it.
std::optional<std::vector<QPixmap>> screens_in_still(DesktopStill still, const QList<QScreen*>& screens);

}  // namespace blankwatch
