#include "platform/x11/x11_pointer_click.h"

#include <X11/Xlib-xcb.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"

namespace blankwatch {

namespace {

constexpr std::uint8_t primary_button = 1;
// XTest takes a delay in milliseconds in the place of the time.
constexpr std::uint32_t release_delay_ms = 2;

std::string click_failed(const ScreenPoint& point) { return "无法在 " + to_string(point) + " 点击鼠标："; }
std::string move_failed(const ScreenPoint& point) { return "无法把鼠标移到 " + to_string(point) + "："; }
constexpr const char* read_failed = "无法读取鼠标位置：";
// How long a window manager may hold a click back before the pointer is let go.
constexpr auto release_wait = std::chrono::seconds(1);

[[noreturn]] void fail(const std::string& failed, const std::string& reason)
{
    throw PlatformError(failed + reason);
}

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

void X11PointerClick::check_on_a_monitor(const ScreenPoint& point, const std::string& failed)
{
    const std::optional<std::vector<ScreenRegion>> monitors = connection_->monitors();
    const auto size = connection_->root_size();
    if (!monitors || !size) {
        fail(failed, connection_->lost() ? connection_->describe(X11Failure{.connection_lost = true})
                                         : std::string("无法读取屏幕大小和显示器的排列。"));
    }
    // The server keeps the pointer inside the root window and lets it into
    // holes between monitors: either way the click would land somewhere else
    // than asked, or where nobody sees it.
    const bool on_root = point.x >= 0 && point.y >= 0 && point.x < size->first && point.y < size->second;
    if (!on_root || !on_a_monitor(point, *monitors)) {
        fail(failed, "该点不在任何显示器上（" + connection_->describe_desktop(*monitors) + "）。");
    }
}

bool X11PointerClick::click_at(const ScreenPoint& point)
{
    const std::string failed = click_failed(point);
    check_on_a_monitor(point, failed);

    Display* display = connection_->display();
    // Whatever Xlib still holds goes out first, so the batch below stays whole.
    XFlush(display);
    xcb_connection_t* xcb = XGetXCBConnection(display);
    const auto root = static_cast<xcb_window_t>(connection_->root());
    const auto x = static_cast<std::int16_t>(point.x);
    const auto y = static_cast<std::int16_t>(point.y);
    // One write: the move, a look at the pointer, press and release, and another
    // look. The server carries out a client's requests in order, and the looks
    // tell where the pointer was as the press and the release were made, so a
    // hand that moved the mouse meanwhile is seen. The server holds the release
    // back 2 ms: with no gap at all, a window manager that focuses the window on
    // the press now and then let the page see the press but not the click.
    const xcb_void_cookie_t move = xcb_test_fake_input_checked(xcb, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
    const xcb_query_pointer_cookie_t at_press = xcb_query_pointer(xcb, root);
    const xcb_void_cookie_t press =
        xcb_test_fake_input_checked(xcb, XCB_BUTTON_PRESS, primary_button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const xcb_void_cookie_t release =
        xcb_test_fake_input_checked(xcb, XCB_BUTTON_RELEASE, primary_button, release_delay_ms, XCB_NONE, 0, 0, 0);
    const xcb_query_pointer_cookie_t at_release = xcb_query_pointer(xcb, root);
    if (xcb_flush(xcb) <= 0) {
        fail(failed, connection_->describe(X11Failure{.connection_lost = true}));
    }

    const auto where = [&](xcb_query_pointer_cookie_t cookie) {
        xcb_generic_error_t* error = nullptr;
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(xcb, cookie, &error), &std::free);
        std::free(error);
        return reply && reply->same_screen ? std::optional<ScreenPoint>(ScreenPoint{reply->root_x, reply->root_y})
                                           : std::nullopt;
    };
    const std::optional<ScreenPoint> pressed_at = where(at_press);
    const std::optional<ScreenPoint> released_at = where(at_release);
    const std::pair<const char*, xcb_void_cookie_t> steps[] = {{"移动鼠标", move}, {"按下左键", press}, {"松开左键", release}};
    for (const auto& [step, cookie] : steps) {
        if (xcb_generic_error_t* error = xcb_request_check(xcb, cookie)) {
            const X11Failure failure{.error_code = error->error_code, .request_code = error->major_code,
                                     .minor_code = static_cast<unsigned char>(error->minor_code)};
            std::free(error);
            fail(failed, std::string(step) + "时出错：" + connection_->describe(failure));
        }
    }
    if (xcb_connection_has_error(xcb) != 0) {
        fail(failed, connection_->describe(X11Failure{.connection_lost = true}));
    }
    // A window manager that brings the window forward on the press holds the
    // pointer's events back until it has, and the server shows the button down
    // until then. Moved meanwhile, the pointer would take the release with it and
    // the page would see a press without its click; so the pointer stays.
    const auto deadline = std::chrono::steady_clock::now() + release_wait;
    while (primary_button_down() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pressed_at == point && released_at == point;
}

bool X11PointerClick::primary_button_down()
{
    xcb_connection_t* xcb = XGetXCBConnection(connection_->display());
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(xcb, xcb_query_pointer(xcb, static_cast<xcb_window_t>(connection_->root())), &error),
        &std::free);
    std::free(error);
    return reply && (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

void X11PointerClick::move_pointer(const ScreenPoint& point)
{
    const std::string failed = move_failed(point);
    check_on_a_monitor(point, failed);
    // A click still held back by the window manager, or the user's own drag,
    // ends where it began.
    if (primary_button_down()) {
        return;
    }

    Display* display = connection_->display();
    connection_->clear_failure();
    send(failed, "移动鼠标", XTestFakeMotionEvent(display, DefaultScreen(display), point.x, point.y, CurrentTime));
    // Handled once the server has answered, so a read that follows sees the new point.
    if (const std::optional<X11Failure> failure = connection_->sync_and_check()) {
        fail(failed, connection_->describe(*failure));
    }
}

ScreenPoint X11PointerClick::pointer_position()
{
    if (connection_->lost()) {
        fail(read_failed, connection_->describe(X11Failure{.connection_lost = true}));
    }
    Display* display = connection_->display();
    connection_->clear_failure();
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned buttons = 0;
    const Bool same_screen =
        XQueryPointer(display, connection_->root(), &root, &child, &root_x, &root_y, &window_x, &window_y, &buttons);
    if (const std::optional<X11Failure> failure = connection_->failure()) {
        fail(read_failed, connection_->describe(*failure));
    }
    if (same_screen != True) {
        // Only with several separate X screens: this one's coordinates say
        // nothing about where the pointer is.
        fail(read_failed, "鼠标指针在另一块 X 屏幕上。");
    }
    return ScreenPoint{root_x, root_y};
}

void X11PointerClick::send(const std::string& failed, const char* step, int status)
{
    XFlush(connection_->display());
    if (const std::optional<X11Failure> failure = connection_->failure()) {
        fail(failed, std::string(step) + "时出错：" + connection_->describe(*failure));
    }
    if (status == 0) {
        fail(failed, std::string(step) + "失败：X 服务器拒绝了 XTEST 请求。");
    }
}

}  // namespace blankwatch
