#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_capture.h"

namespace blankwatch {

// Reads the screen through GDI: the screen's device context, copied into a
// bitmap of our own with BitBlt and read back with GetDIBits. Coordinates are
// those of the virtual desktop, in physical pixels once the process is DPI aware.
class GdiScreenCapture : public ScreenCapture {
public:
    BgrxFrame capture(const ScreenRegion& region) override;

private:
    [[noreturn]] static void fail(const ScreenRegion& region, const std::string& reason);

    std::vector<std::uint8_t> pixels_;
};

// Throws PlatformError unless the desktop that gets the user's input is the one
// this process draws on and reads: while the screen is locked or a consent
// prompt is up, the screen we could read is not what the user sees.
void check_input_desktop_is_ours();

}  // namespace blankwatch
