#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/screen_types.h"

namespace blankwatch {

// Pixels of one capture: rows top-down, 4 bytes a pixel in B, G, R, X order.
// The bytes belong to the capture object and stay valid until its next capture.
struct BgrxFrame {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    const std::uint8_t* data = nullptr;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // Throws PlatformError when the region can't be read.
    virtual BgrxFrame capture(const ScreenRegion& region) = 0;
};

}  // namespace blankwatch
