#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>

#include "platform/screen_capture.h"
#include "platform/x11/x11_connection.h"

namespace blankwatch {

struct XImageDeleter {
    void operator()(XImage* image) const;
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// A System V shared-memory segment attached to the X server, for XShmGetImage.
class SharedSegment {
public:
    // Throws PlatformError when the segment can't be made or attached.
    SharedSegment(X11Connection& connection, std::size_t bytes);
    ~SharedSegment();

    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    XShmSegmentInfo* info() { return &info_; }
    std::size_t size() const { return size_; }

private:
    X11Connection& connection_;
    XShmSegmentInfo info_{};
    std::size_t size_ = 0;
    bool attached_ = false;
};

// Reads the root window of the connection's default screen. Uses MIT-SHM while
// the server offers it (one segment, kept while it is large enough) and plain
// XGetImage otherwise. The frame points into the image's own pixels, without a copy.
class X11ScreenCapture final : public ScreenCapture {
public:
    // Throws PlatformError when the screen's pixel format isn't 32-bit B,G,R,X.
    explicit X11ScreenCapture(std::shared_ptr<X11Connection> connection);
    ~X11ScreenCapture() override;

    BgrxFrame capture(const ScreenRegion& region) override;

    bool uses_shared_memory() const { return use_shm_; }

private:
    BgrxFrame capture_shared(const ScreenRegion& region);
    BgrxFrame capture_plain(const ScreenRegion& region);
    [[noreturn]] void fail(const ScreenRegion& region, const std::string& reason);
    [[noreturn]] void fail_with_x_failure(const ScreenRegion& region, const X11Failure& failure);

    std::shared_ptr<X11Connection> connection_;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool use_shm_ = false;
    // Declared before the image so that the image is destroyed first.
    std::unique_ptr<SharedSegment> segment_;
    XImagePtr shared_image_;
    XImagePtr plain_image_;
};

// Throws PlatformError unless the default screen delivers pixels as 32-bit
// little-endian words with red in bits 16-23, green 8-15, blue 0-7 (B,G,R,X bytes).
void check_bgrx_pixel_format(Display* display);

}  // namespace blankwatch
