#include "platform/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"

namespace blankwatch {

namespace {

struct ConnectionState {
    Display* display = nullptr;
    bool lost = false;
    bool has_error = false;
    X11Failure first_error;
};

// Xlib calls its handlers on the thread that made the failing call, with no
// Xlib lock held; this registry is all they touch.
struct HandlerRegistry {
    std::mutex mutex;
    std::vector<ConnectionState> connections;
    XErrorHandler previous_error_handler = nullptr;
    XIOErrorHandler previous_io_handler = nullptr;
};

HandlerRegistry& registry()
{
    static HandlerRegistry instance;
    return instance;
}

ConnectionState* find_state(HandlerRegistry& reg, Display* display)
{
    auto it = std::find_if(reg.connections.begin(), reg.connections.end(),
                           [display](const ConnectionState& s) { return s.display == display; });
    return it == reg.connections.end() ? nullptr : &*it;
}

int on_x_error(Display* display, XErrorEvent* event)
{
    XErrorHandler previous = nullptr;
    {
        HandlerRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        if (ConnectionState* state = find_state(reg, display)) {
            if (!state->has_error) {
                state->has_error = true;
                state->first_error.error_code = event->error_code;
                state->first_error.request_code = event->request_code;
                state->first_error.minor_code = event->minor_code;
            }
            return 0;
        }
        previous = reg.previous_error_handler;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

void mark_lost(Display* display)
{
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (ConnectionState* state = find_state(reg, display)) {
        state->lost = true;
    }
}

int on_io_error(Display* display)
{
    XIOErrorHandler previous = nullptr;
    {
        HandlerRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        if (ConnectionState* state = find_state(reg, display)) {
            // Returning hands over to the display's exit handler, which returns too;
            // Xlib then fails the call in progress and every later one.
            state->lost = true;
            return 0;
        }
        previous = reg.previous_io_handler;
    }
    if (previous != nullptr) {
        return previous(display);
    }
    std::exit(1);  // what Xlib's own handler would have done
}

void on_io_error_exit(Display* display, void* /*user_data*/) { mark_lost(display); }

std::string name_or_empty(const char* name) { return name != nullptr ? name : ""; }

// Held across open + register and close + unregister, so that a Display address
// freed by one close can't be handed out to another of ours before it is unregistered.
std::mutex& lifecycle_mutex()
{
    static std::mutex instance;
    return instance;
}

}  // namespace

void install_x11_error_handlers()
{
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    XErrorHandler replaced_error = XSetErrorHandler(on_x_error);
    if (replaced_error != on_x_error) {
        reg.previous_error_handler = replaced_error;
    }
    XIOErrorHandler replaced_io = XSetIOErrorHandler(on_io_error);
    if (replaced_io != on_io_error) {
        reg.previous_io_handler = replaced_io;
    }
}

X11Connection::X11Connection(const char* display_name)
{
    install_x11_error_handlers();
    name_ = name_or_empty(XDisplayName(display_name));
    std::lock_guard lifecycle(lifecycle_mutex());
    display_ = XOpenDisplay(display_name);
    if (display_ == nullptr) {
        if (name_.empty()) {
            throw PlatformError("无法连接到 X 显示：没有设置 DISPLAY 环境变量。");
        }
        throw PlatformError("无法连接到 X 显示 \"" + name_ + "\"：X 服务器没有运行，或拒绝了连接。");
    }
    name_ = name_or_empty(DisplayString(display_));
    {
        HandlerRegistry& reg = registry();
        std::lock_guard lock(reg.mutex);
        reg.connections.push_back(ConnectionState{display_, false, false, {}});
    }
    XSetIOErrorExitHandler(display_, on_io_error_exit, nullptr);
}

X11Connection::~X11Connection()
{
    std::lock_guard lifecycle(lifecycle_mutex());
    // Closing a lost display only frees memory and the socket; Xlib sends nothing.
    // Errors of the close itself still arrive at our handlers while registered.
    XCloseDisplay(display_);
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::erase_if(reg.connections, [this](const ConnectionState& s) { return s.display == display_; });
}

bool X11Connection::lost() const
{
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const ConnectionState* state = find_state(reg, display_);
    return state == nullptr || state->lost;
}

void X11Connection::clear_failure()
{
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (ConnectionState* state = find_state(reg, display_)) {
        state->has_error = false;
        state->first_error = {};
    }
}

std::optional<X11Failure> X11Connection::failure() const
{
    HandlerRegistry& reg = registry();
    std::lock_guard lock(reg.mutex);
    const ConnectionState* state = find_state(reg, display_);
    if (state == nullptr || state->lost) {
        X11Failure lost_failure;
        lost_failure.connection_lost = true;
        return lost_failure;
    }
    if (state->has_error) {
        return state->first_error;
    }
    return std::nullopt;
}

std::optional<X11Failure> X11Connection::sync_and_check()
{
    if (!lost()) {
        XSync(display_, False);
    }
    return failure();
}

std::string X11Connection::describe(const X11Failure& failure) const
{
    if (failure.connection_lost) {
        return "与 X 服务器 \"" + name_ + "\" 的连接已断开。";
    }
    char text[256] = {};
    XGetErrorText(display_, failure.error_code, text, sizeof text);
    return "X 服务器报告错误 " + std::string(text) + "（请求 " + std::to_string(failure.request_code) +
           "." + std::to_string(failure.minor_code) + "）。";
}

std::optional<std::pair<int, int>> X11Connection::root_size()
{
    if (lost()) {
        return std::nullopt;
    }
    Window root_return = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display_, root(), &root_return, &x, &y, &width, &height, &border, &depth) == 0) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<std::vector<ScreenRegion>> X11Connection::monitors()
{
    if (lost()) {
        return std::nullopt;
    }
    if (!extensions_known_) {
        int event_base = 0;
        int error_base = 0;
        has_xinerama_ = XineramaQueryExtension(display_, &event_base, &error_base) == True;
        int major = 0;
        int minor = 0;
        // Monitors came with RandR 1.5.
        has_randr_monitors_ = XRRQueryExtension(display_, &event_base, &error_base) == True &&
                              XRRQueryVersion(display_, &major, &minor) != 0 &&
                              (major > 1 || (major == 1 && minor >= 5));
        extensions_known_ = true;
    }

    std::vector<ScreenRegion> found;
    if (has_xinerama_) {
        int count = 0;
        // No screens when Xinerama is off; then RandR or the root tells.
        if (XineramaScreenInfo* screens = XineramaQueryScreens(display_, &count)) {
            for (int i = 0; i < count; ++i) {
                found.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
            }
            XFree(screens);
        }
    }
    if (found.empty() && has_randr_monitors_) {
        int count = 0;
        if (XRRMonitorInfo* list = XRRGetMonitors(display_, root(), True, &count)) {
            for (int i = 0; i < count; ++i) {
                found.push_back({list[i].x, list[i].y, list[i].width, list[i].height});
            }
            XRRFreeMonitors(list);
        }
    }
    if (lost()) {
        return std::nullopt;
    }
    if (found.empty()) {
        const auto size = root_size();
        if (!size) {
            return std::nullopt;
        }
        found.push_back({0, 0, size->first, size->second});
    }
    return found;
}

std::string X11Connection::describe_desktop(const std::vector<ScreenRegion>& monitors)
{
    std::string text;
    const auto size = root_size();
    if (size) {
        text = "桌面大小 " + std::to_string(size->first) + "×" + std::to_string(size->second);
    }
    const bool just_the_root =
        size && monitors.size() == 1 && monitors.front() == ScreenRegion{0, 0, size->first, size->second};
    if (!just_the_root && !monitors.empty()) {
        text += (text.empty() ? "" : "，") + std::string("显示器 ") + to_string(monitors);
    }
    return text;
}

std::optional<long> cardinal_property(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 1 && data != nullptr) {
        value = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

}  // namespace blankwatch
