#include "watch/gray_frame.h"

#include <cstddef>
#include <stdexcept>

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

void gray_from_bgrx(const BgrxFrame& frame, GrayFrame& gray)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.data == nullptr) {
        throw std::runtime_error("截图为空，无法判断是否空白");
    }
    if (frame.stride < static_cast<std::size_t>(frame.width) * 4) {
        throw std::runtime_error("截图的行长度小于图像宽度，无法判断是否空白");
    }
    // OpenCV's weights for 8-bit images: B 3735, G 19235, R 9798 over 2^15, rounded.
    constexpr int blue = 3735;
    constexpr int green = 19235;
    constexpr int red = 9798;
    constexpr int shift = 15;
    const auto width = static_cast<std::size_t>(frame.width);
    const auto height = static_cast<std::size_t>(frame.height);
    gray.width = frame.width;
    gray.height = frame.height;
    gray.pixels.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* in = frame.data + y * frame.stride;
        std::uint8_t* out = gray.pixels.data() + y * width;
        for (std::size_t x = 0; x < width; ++x, in += 4) {
            out[x] = static_cast<std::uint8_t>((in[0] * blue + in[1] * green + in[2] * red + (1 << (shift - 1))) >> shift);
        }
    }
}

}  // namespace blankwatch
