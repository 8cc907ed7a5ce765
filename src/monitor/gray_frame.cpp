#include "monitor/gray_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace blankwatch {

bool same_frame(const GrayFrame& a, const GrayFrame& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return false;
    }
    const std::size_t count = a.pixels.size();
    // An unchanged screen captures byte for byte the same: the common case, and cheap.
    if (count == 0 || std::memcmp(a.pixels.data(), b.pixels.data(), count) == 0) {
        return true;
    }
    const std::size_t allowed = std::min<std::size_t>(FRAME_CHANGE_PIXELS, count / 1000);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (a.pixels[i] != b.pixels[i] && ++changed > allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace blankwatch
