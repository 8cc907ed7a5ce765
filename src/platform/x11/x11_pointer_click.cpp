#include "platform/x11/x11_pointer_click.h"

#include <X11/extensions/XTest.h>

#include <limits>
#include <thread>

#include "platform/platform_error.h"

namespace blankwatch {

namespace {
// Long enough for applications that ignore a press and release in the same instant.
constexpr std::chrono::milliseconds press_hold{20};
constexpr unsigned primary_button = 1;
}  // namespace

void check_xtest(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display, &event_base, &error_base, &major, &minor) != True) {
        throw PlatformError("X 服务器不支持 XTEST 扩展，blankwatch 无法模拟鼠标点击。");
    }
}

X11PointerClick::X11PointerClick(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection))
{
    check_xtest(connection_->display());
}

void X11PointerClick::click_at(const ScreenPoint& point)
{
    // The server clamps a motion outside the screen to its edge: the click
    // would land somewhere else than asked, so refuse it.
    const auto size = connection_->root_size();
    if (!size) {
        fail(point, connection_->lost() ? connection_->describe(X11Failure{.connection_lost = true})
                                        : std::string("无法读取屏幕大小。"));
    }
    if (point.x < 0 || point.y < 0 || point.x >= size->first || point.y >= size->second) {
        fail(point, "该点不在屏幕内（屏幕大小 " + std::to_string(size->first) + "×" +
                        std::to_string(size->second) + "）。");
    }

    Display* display = connection_->display();
    connection_->clear_failure();
    send(point, "移动鼠标", XTestFakeMotionEvent(display, DefaultScreen(display), point.x, point.y, CurrentTime));
    send(point, "按下左键", XTestFakeButtonEvent(display, primary_button, True, CurrentTime));
    std::this_thread::sleep_for(press_hold);
    send(point, "松开左键", XTestFakeButtonEvent(display, primary_button, False, CurrentTime));
    if (const std::optional<X11Failure> failure = connection_->sync_and_check()) {
        fail(point, connection_->describe(*failure));
    }
}

void X11PointerClick::send(const ScreenPoint& point, const char* step, int status)
{
    XFlush(connection_->display());
    if (const std::optional<X11Failure> failure = connection_->failure()) {
        fail(point, std::string(step) + "时出错：" + connection_->describe(*failure));
    }
    if (status == 0) {
        fail(point, std::string(step) + "失败：X 服务器拒绝了 XTEST 请求。");
    }
}

void X11PointerClick::fail(const ScreenPoint& point, const std::string& reason)
{
    throw PlatformError("无法在 " + to_string(point) + " 点击鼠标：" + reason);
}

}  // namespace blankwatch
