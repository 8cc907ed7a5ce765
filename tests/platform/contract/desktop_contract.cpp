#include <random>
#include <thread>

#include "desktop_driver.h"

namespace blankwatch::contract {

Picture random_picture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Picture picture{width, height, {}};
    picture.bgrx.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (std::size_t i = 0; i < picture.bgrx.size(); i += 4) {
        picture.bgrx[i] = static_cast<std::uint8_t>(byte(random));
        picture.bgrx[i + 1] = static_cast<std::uint8_t>(byte(random));
        picture.bgrx[i + 2] = static_cast<std::uint8_t>(byte(random));
    }
    return picture;
}

bool DesktopContract::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
                                 const std::function<bool(const char*, const void*)>& native)
{
    const auto take = native ? native : [](const char*, const void*) { return false; };
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        driver_->serve(take);
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void DesktopContract::serve_for(std::chrono::milliseconds duration,
                                const std::function<bool(const char*, const void*)>& native)
{
    wait_until([] { return false; }, duration, native);
}

::testing::AssertionResult DesktopContract::frame_shows(const BgrxFrame& frame, const ScreenRegion& region,
                                                        const Picture& picture, const ScreenPoint& origin)
{
    if (frame.width != region.width || frame.height != region.height) {
        return ::testing::AssertionFailure() << "frame is " << frame.width << "x" << frame.height << ", region "
                                             << to_string(region);
    }
    if (frame.data == nullptr || frame.stride < static_cast<std::size_t>(frame.width) * 4) {
        return ::testing::AssertionFailure() << "frame has no pixels or a short stride " << frame.stride;
    }
    for (int row = 0; row < region.height; ++row) {
        const std::uint8_t* got = frame.data + static_cast<std::size_t>(row) * frame.stride;
        const auto picture_row = static_cast<std::size_t>(region.y - origin.y + row);
        const std::uint8_t* want =
            picture.bgrx.data() +
            (picture_row * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(region.x - origin.x)) * 4;
        for (int column = 0; column < region.width; ++column) {
            for (int channel = 0; channel < 3; ++channel) {
                const std::size_t at = static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(channel);
                if (got[at] != want[at]) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << column << ", " << row << ") of " << to_string(region) << " channel "
                           << channel << ": got " << int(got[at]) << ", shown " << int(want[at]);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace blankwatch::contract
