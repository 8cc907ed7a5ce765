#include "platform/x11/x11_window_stack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform_error.h"

namespace blankwatch {

namespace {

// One viewable top-level window, as the server stacks it.
struct Stacked {
    Window top = 0;     // the root's child: a frame, or a window that bypasses the manager
    Window client = 0;  // the application's window inside it (or `top` itself)
    ScreenRegion rect;  // of `top`, borders included
};

struct ChildList {
    Window* windows = nullptr;
    unsigned count = 0;
    ~ChildList()
    {
        if (windows != nullptr) {
            XFree(windows);
        }
    }
};

bool query_children(Display* display, Window window, ChildList& list)
{
    Window root = 0;
    Window parent = 0;
    return XQueryTree(display, window, &root, &parent, &list.windows, &list.count) != 0;
}

bool has_property(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr) {
        XFree(data);
    }
    return status == Success && type != None;
}

// The window inside a frame that the application made, found as xprop does:
// the first one down the tree that carries WM_STATE.
Window client_of(Display* display, Window top, Atom wm_state, int depth = 0)
{
    if (has_property(display, top, wm_state)) {
        return top;
    }
    if (depth >= 3) {
        return 0;
    }
    ChildList children;
    if (!query_children(display, top, children)) {
        return 0;
    }
    for (unsigned i = children.count; i-- > 0;) {
        if (const Window found = client_of(display, children.windows[i], wm_state, depth + 1)) {
            return found;
        }
    }
    return 0;
}

std::string this_host()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name) != 0) {
        return {};
    }
    return name;
}

bool intersects(const ScreenRegion& a, const ScreenRegion& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes the reply and drops any error: an error must never reach the event
// queue, where Xlib would record it as a failure of the capture or the click
// that share this connection.
template <typename Reply, typename Cookie>
XcbReply<Reply> reply_of(xcb_connection_t* xcb, Reply* (*take)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                         Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Reply* reply = take(xcb, cookie, &error);
    std::free(error);
    return XcbReply<Reply>(reply, &std::free);
}

class StackReader {
public:
    explicit StackReader(X11Connection& connection)
        : connection_(connection),
          display_(connection.display()),
          xcb_(XGetXCBConnection(display_)),
          wm_state_(XInternAtom(display_, "WM_STATE", False)),
          pid_atom_(XInternAtom(display_, "_NET_WM_PID", False))
    {
    }

    // The viewable top-level windows, top-most first. Asked in one go: the
    // requests for every window go out together and their answers are collected
    // after, so a desktop with many windows costs a few round trips, not hundreds.
    std::vector<Stacked> read()
    {
        if (connection_.lost()) {
            fail();
        }
        // Whatever Xlib still holds goes out before the requests below.
        XFlush(display_);
        const auto root = static_cast<xcb_window_t>(connection_.root());
        const auto tree = reply_of(xcb_, xcb_query_tree_reply, xcb_query_tree(xcb_, root));
        if (!tree) {
            fail();
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
        std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            attributes[static_cast<std::size_t>(i)] = xcb_get_window_attributes(xcb_, children[i]);
            geometry[static_cast<std::size_t>(i)] = xcb_get_geometry(xcb_, children[i]);
        }
        std::vector<Stacked> stack;
        for (int i = count; i-- > 0;) {
            const auto index = static_cast<std::size_t>(i);
            // A window closed meanwhile answers with an error: it is simply not there.
            const auto attribute = reply_of(xcb_, xcb_get_window_attributes_reply, attributes[index]);
            const auto shape = reply_of(xcb_, xcb_get_geometry_reply, geometry[index]);
            if (!attribute || !shape || attribute->map_state != XCB_MAP_STATE_VIEWABLE ||
                attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                continue;
            }
            const int border = shape->border_width;
            stack.push_back(
                {children[i], 0, {shape->x, shape->y, shape->width + 2 * border, shape->height + 2 * border}});
        }
        if (xcb_connection_has_error(xcb_) != 0 || connection_.lost()) {
            fail();
        }
        return stack;
    }

    // The root's child that holds `window` (the window manager's frame around it,
    // or the window itself), or 0 when the window is gone or not shown.
    Window top_of(Window window)
    {
        const auto root = static_cast<xcb_window_t>(connection_.root());
        const auto attribute =
            reply_of(xcb_, xcb_get_window_attributes_reply, xcb_get_window_attributes(xcb_, static_cast<xcb_window_t>(window)));
        if (!attribute || attribute->map_state != XCB_MAP_STATE_VIEWABLE) {
            return 0;
        }
        for (int depth = 0; depth < 8; ++depth) {
            const auto tree = reply_of(xcb_, xcb_query_tree_reply, xcb_query_tree(xcb_, static_cast<xcb_window_t>(window)));
            if (!tree) {
                return 0;
            }
            if (tree->parent == root) {
                return window;
            }
            window = tree->parent;
        }
        return 0;
    }

    // Where the window lies on the screen now, borders left out; empty when it is gone.
    ScreenRegion area_of(Window window)
    {
        const auto id = static_cast<xcb_window_t>(window);
        const auto root = static_cast<xcb_window_t>(connection_.root());
        const auto shape = reply_of(xcb_, xcb_get_geometry_reply, xcb_get_geometry(xcb_, id));
        const auto origin =
            reply_of(xcb_, xcb_translate_coordinates_reply, xcb_translate_coordinates(xcb_, id, root, 0, 0));
        if (!shape || !origin) {
            return {};
        }
        return {origin->dst_x, origin->dst_y, shape->width, shape->height};
    }

    // Looked up only for windows that lie over the place: it takes a few round trips.
    Window client(Stacked& entry)
    {
        if (entry.client == 0) {
            connection_.clear_failure();
            entry.client = client_of(display_, entry.top, wm_state_);
            if (entry.client == 0) {
                entry.client = entry.top;
            }
            // Errors about windows that went away meanwhile say nothing about the rest.
            connection_.clear_failure();
        }
        return entry.client;
    }

    // Registered by the application, or made by this very process.
    const OwnWindow* registered(Stacked& entry, std::span<const OwnWindow> ours)
    {
        for (const OwnWindow& own : ours) {
            if (own.id == entry.top || own.id == client(entry)) {
                return &own;
            }
        }
        return nullptr;
    }

    bool made_here(Stacked& entry)
    {
        const Window window = client(entry);
        const std::optional<long> pid = cardinal_property(display_, window, pid_atom_);
        if (!pid || *pid != static_cast<long>(getpid())) {
            return false;
        }
        XTextProperty machine{};
        bool same_host = true;
        if (XGetWMClientMachine(display_, window, &machine) != 0 && machine.value != nullptr) {
            same_host = this_host() == reinterpret_cast<const char*>(machine.value);
            XFree(machine.value);
        }
        // A window closed meanwhile leaves an error that concerns nothing else.
        connection_.clear_failure();
        return same_host;
    }

private:
    [[noreturn]] void fail()
    {
        throw PlatformError("无法读取窗口的叠放次序：" +
                            connection_.describe(connection_.failure().value_or(X11Failure{.connection_lost = true})));
    }

    X11Connection& connection_;
    Display* display_;
    xcb_connection_t* xcb_;
    Atom wm_state_;
    Atom pid_atom_;
};

}  // namespace

X11WindowStack::X11WindowStack(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

WindowPlace X11WindowStack::window_at(const ScreenPoint& point, std::span<const OwnWindow> ours)
{
    StackReader reader(*connection_);
    const ScreenRegion pixel{point.x, point.y, 1, 1};
    for (Stacked& entry : reader.read()) {
        if (!intersects(entry.rect, pixel) || reader.registered(entry, ours) != nullptr || reader.made_here(entry)) {
            continue;
        }
        const Window client = reader.client(entry);
        return {client, reader.area_of(client)};
    }
    return {};
}

Covering X11WindowStack::covering(const WindowPlace& noted, const ScreenRegion& area, std::span<const OwnWindow> ours)
{
    StackReader reader(*connection_);
    std::vector<Stacked> stack = reader.read();
    const auto window = static_cast<Window>(noted.id);
    // The noted window may have been put in another frame since; what counts is
    // where its frame lies now.
    const Window top = window != 0 ? reader.top_of(window) : 0;
    if (window != 0 &&
        (top == 0 || std::none_of(stack.begin(), stack.end(), [top](const Stacked& entry) { return entry.top == top; }))) {
        return {Covering::Kind::gone, {}};
    }
    // Shifted by a few pixels, the window still lies under the place, but what it
    // shows there, and what a click there hits, is no longer what was noted.
    if (window != 0 && reader.area_of(window) != noted.area) {
        return {Covering::Kind::moved, {}};
    }
    for (Stacked& entry : stack) {
        if (window != 0 && entry.top == top) {
            // Moved off the place: what shows there now is not what was noted.
            return intersects(entry.rect, area) ? Covering{} : Covering{Covering::Kind::gone, {}};
        }
        if (!intersects(entry.rect, area)) {
            continue;
        }
        if (const OwnWindow* own = reader.registered(entry, ours)) {
            return {Covering::Kind::own_window, own->name};
        }
        if (reader.made_here(entry)) {
            return {Covering::Kind::own_window, "本程序的窗口"};
        }
        return {Covering::Kind::other_window, {}};
    }
    return {};
}

std::unique_ptr<WindowStack> open_window_stack()
{
    return std::make_unique<X11WindowStack>(std::make_shared<X11Connection>());
}

}  // namespace blankwatch
