#include "platform/x11/x11_screen_capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"

namespace blankwatch {

namespace {

// GetImage carries x and y as 16-bit signed and the size as 16-bit unsigned
// values; Xlib would silently cut larger numbers and read another place.
constexpr int coordinate_min = std::numeric_limits<std::int16_t>::min();
constexpr int coordinate_max = std::numeric_limits<std::int16_t>::max();

bool is_bgrx_image(const XImage& image)
{
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xff0000 &&
           image.green_mask == 0x00ff00 && image.blue_mask == 0x0000ff;
}

}  // namespace

void XImageDeleter::operator()(XImage* image) const
{
    XDestroyImage(image);
}

void check_bgrx_pixel_format(Display* display)
{
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    int bits_per_pixel = 0;
    int format_count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &format_count)) {
        for (int i = 0; i < format_count; ++i) {
            if (formats[i].depth == depth) {
                bits_per_pixel = formats[i].bits_per_pixel;
            }
        }
        XFree(formats);
    }
    const bool supported = visual->c_class == TrueColor && visual->red_mask == 0xff0000 &&
                           visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff &&
                           bits_per_pixel == 32 && ImageByteOrder(display) == LSBFirst;
    if (!supported) {
        throw PlatformError("不支持这块屏幕的像素格式（色深 " + std::to_string(depth) + " 位，每像素 " +
                            std::to_string(bits_per_pixel) +
                            " 位）：blankwatch 需要 24 位或 32 位真彩色的 X 屏幕。");
    }
}

SharedSegment::SharedSegment(X11Connection& connection, std::size_t bytes) : connection_(connection)
{
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
        throw PlatformError("无法创建共享内存段（" + std::to_string(bytes) + " 字节）：" + std::strerror(errno));
    }
    void* address = shmat(info_.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        const int error = errno;
        shmctl(info_.shmid, IPC_RMID, nullptr);
        throw PlatformError(std::string("无法映射共享内存段：") + std::strerror(error));
    }
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    size_ = bytes;

    connection_.clear_failure();
    const Bool sent = XShmAttach(connection_.display(), &info_);
    const std::optional<X11Failure> failure = connection_.sync_and_check();
    // Once the server holds it (or has refused it) the segment needs no name:
    // the kernel frees it when the last of us detaches, even after a crash.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!sent || failure) {
        shmdt(info_.shmaddr);
        throw PlatformError("X 服务器无法使用共享内存段。" +
                            (failure ? connection_.describe(*failure) : std::string()));
    }
    attached_ = true;
}

SharedSegment::~SharedSegment()
{
    if (attached_ && !connection_.lost()) {
        XShmDetach(connection_.display(), &info_);
        XSync(connection_.display(), False);
    }
    shmdt(info_.shmaddr);
}

X11ScreenCapture::X11ScreenCapture(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection))
{
    Display* display = connection_->display();
    check_bgrx_pixel_format(display);
    visual_ = DefaultVisual(display, DefaultScreen(display));
    depth_ = DefaultDepth(display, DefaultScreen(display));
    use_shm_ = XShmQueryExtension(display) == True;
}

X11ScreenCapture::~X11ScreenCapture()
{
    // The image header refers to the segment's memory, which it must not free.
    if (shared_image_) {
        shared_image_->data = nullptr;
    }
}

BgrxFrame X11ScreenCapture::capture(const ScreenRegion& region)
{
    if (region.width <= 0 || region.height <= 0) {
        fail(region, "宽度和高度必须大于 0。");
    }
    if (region.x < coordinate_min || region.x > coordinate_max || region.y < coordinate_min ||
        region.y > coordinate_max || region.width > coordinate_max || region.height > coordinate_max) {
        fail(region, "坐标或大小超出了 X11 能表示的范围（-32768 到 32767）。");
    }
    if (connection_->lost()) {
        fail_with_x_failure(region, X11Failure{.connection_lost = true});
    }
    const std::optional<std::vector<ScreenRegion>> monitors = connection_->monitors();
    if (!monitors) {
        if (connection_->lost()) {
            fail_with_x_failure(region, X11Failure{.connection_lost = true});
        }
        fail(region, "无法读取显示器的排列。");
    }
    if (!covered_by_monitors(region, *monitors)) {
        // The server would hand over the root window's background there,
        // which reads as a blank page.
        fail(region, "该区域不完全在屏幕内，有一部分不在任何显示器上（" + connection_->describe_desktop(*monitors) +
                         "）。分辨率或显示器排列可能已改变，请重新框选区域。");
    }
    return use_shm_ ? capture_shared(region) : capture_plain(region);
}

BgrxFrame X11ScreenCapture::capture_shared(const ScreenRegion& region)
{
    Display* display = connection_->display();
    if (!shared_image_ || shared_image_->width != region.width || shared_image_->height != region.height) {
        if (shared_image_) {
            shared_image_->data = nullptr;
            shared_image_.reset();
        }
        const std::size_t bytes =
            static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height) * 4;
        if (!segment_ || segment_->size() < bytes) {
            segment_.reset();
            try {
                segment_ = std::make_unique<SharedSegment>(*connection_, bytes);
            } catch (const PlatformError&) {
                if (connection_->lost()) {
                    fail_with_x_failure(region, X11Failure{.connection_lost = true});
                }
                // A remote server, or one in another IPC namespace, can't see our
                // segments; plain reads still give the same pixels.
                use_shm_ = false;
                return capture_plain(region);
            }
        }
        XImage* image = XShmCreateImage(display, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                        segment_->info(), static_cast<unsigned>(region.width),
                                        static_cast<unsigned>(region.height));
        if (image == nullptr) {
            fail(region, "无法创建共享内存图像。");
        }
        const bool fits = is_bgrx_image(*image) && static_cast<std::size_t>(image->bytes_per_line) *
                                                          static_cast<std::size_t>(image->height) <=
                                                      segment_->size();
        if (!fits) {
            XDestroyImage(image);
            fail(region, "共享内存图像的格式与屏幕不符。");
        }
        image->data = segment_->info()->shmaddr;
        shared_image_.reset(image);
    }

    connection_->clear_failure();
    const Bool ok = XShmGetImage(display, connection_->root(), shared_image_.get(), region.x, region.y, AllPlanes);
    if (const std::optional<X11Failure> failure = connection_->failure()) {
        fail_with_x_failure(region, *failure);
    }
    if (!ok) {
        fail(region, "X 服务器没有返回图像。");
    }
    return BgrxFrame{shared_image_->width, shared_image_->height,
                     static_cast<std::size_t>(shared_image_->bytes_per_line),
                     reinterpret_cast<const std::uint8_t*>(shared_image_->data)};
}

BgrxFrame X11ScreenCapture::capture_plain(const ScreenRegion& region)
{
    // The previous frame ends here, as the interface allows.
    plain_image_.reset();
    connection_->clear_failure();
    XImagePtr image(XGetImage(connection_->display(), connection_->root(), region.x, region.y,
                              static_cast<unsigned>(region.width), static_cast<unsigned>(region.height),
                              AllPlanes, ZPixmap));
    if (const std::optional<X11Failure> failure = connection_->failure()) {
        fail_with_x_failure(region, *failure);
    }
    if (!image) {
        fail(region, "X 服务器没有返回图像。");
    }
    if (!is_bgrx_image(*image) || image->width != region.width || image->height != region.height) {
        fail(region, "X 服务器返回的图像格式与屏幕不符。");
    }
    plain_image_ = std::move(image);
    return BgrxFrame{plain_image_->width, plain_image_->height,
                     static_cast<std::size_t>(plain_image_->bytes_per_line),
                     reinterpret_cast<const std::uint8_t*>(plain_image_->data)};
}

void X11ScreenCapture::fail(const ScreenRegion& region, const std::string& reason)
{
    throw PlatformError("无法截取屏幕区域 " + to_string(region) + "：" + reason);
}

void X11ScreenCapture::fail_with_x_failure(const ScreenRegion& region, const X11Failure& failure)
{
    std::string reason;
    if (!failure.connection_lost && failure.error_code == BadMatch) {
        reason = "该区域不完全在屏幕内";
        if (const auto size = connection_->root_size()) {
            reason += "（桌面大小 " + std::to_string(size->first) + "×" + std::to_string(size->second) + "）";
        }
        reason += "。分辨率可能已改变，请重新框选区域。";
    }
    fail(region, reason + connection_->describe(failure));
}

}  // namespace blankwatch
