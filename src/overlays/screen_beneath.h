#pragma once

#include <vector>

#include <QList>
#include <QPixmap>

class QScreen;

namespace blankwatch {

// Still images of `screens`, one each in that order, as they look without the
// program's own windows: the visible ones are hidden for the grab and put back
// where they were afterwards. A still is null where the screen can't be read.
std::vector<QPixmap> grab_screens_beneath(const QList<QScreen*>& screens);

}  // namespace blankwatch
