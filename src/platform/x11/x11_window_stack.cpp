#include "platform/x11/x11_window_stack.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

class StackReader {
public:
    explicit StackReader(X11Connection& connection)
        : connection_(connection),
          display_(connection.display()),
          wm_state_(XInternAtom(display_, "WM_STATE", False)),
          pid_atom_(XInternAtom(display_, "_NET_WM_PID", False))
    {
    }

    // Top-most first.
    std::vector<Stacked> read()
    {
        if (connection_.lost()) {
            fail();
        }
        connection_.clear_failure();
        std::vector<Stacked> stack;
        ChildList children;
        if (!query_children(display_, connection_.root(), children)) {
            fail();
        }
        for (unsigned i = children.count; i-- > 0;) {
            const Window top = children.windows[i];
            XWindowAttributes attributes{};
            // A window closed meanwhile answers with an error: it is simply not there.
            if (XGetWindowAttributes(display_, top, &attributes) == 0 || attributes.map_state != IsViewable ||
                attributes.c_class != InputOutput) {
                continue;
            }
            const int border = attributes.border_width;
            Stacked entry;
            entry.top = top;
            entry.client = client_of(display_, top, wm_state_);
            if (entry.client == 0) {
                entry.client = top;
            }
            entry.rect = {attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border};
            stack.push_back(entry);
        }
        if (connection_.lost()) {
            fail();
        }
        // Errors about windows that went away meanwhile say nothing about the rest.
        connection_.clear_failure();
        return stack;
    }

    // Registered by the application, or made by this very process.
    const OwnWindow* registered(const Stacked& entry, std::span<const OwnWindow> ours) const
    {
        for (const OwnWindow& own : ours) {
            if (own.id == entry.client || own.id == entry.top) {
                return &own;
            }
        }
        return nullptr;
    }

    bool made_here(const Stacked& entry)
    {
        const std::optional<long> pid = cardinal_property(display_, entry.client, pid_atom_);
        if (!pid || *pid != static_cast<long>(getpid())) {
            return false;
        }
        XTextProperty machine{};
        bool same_host = true;
        if (XGetWMClientMachine(display_, entry.client, &machine) != 0 && machine.value != nullptr) {
            same_host = this_host() == reinterpret_cast<const char*>(machine.value);
            XFree(machine.value);
        }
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
    Atom wm_state_;
    Atom pid_atom_;
};

}  // namespace

X11WindowStack::X11WindowStack(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

NativeWindow X11WindowStack::window_at(const ScreenPoint& point, std::span<const OwnWindow> ours)
{
    StackReader reader(*connection_);
    const ScreenRegion pixel{point.x, point.y, 1, 1};
    for (const Stacked& entry : reader.read()) {
        if (!intersects(entry.rect, pixel) || reader.registered(entry, ours) != nullptr || reader.made_here(entry)) {
            continue;
        }
        return entry.client;
    }
    return 0;
}

Covering X11WindowStack::covering(NativeWindow window, const ScreenRegion& area, std::span<const OwnWindow> ours)
{
    StackReader reader(*connection_);
    const std::vector<Stacked> stack = reader.read();
    if (window != 0 && std::none_of(stack.begin(), stack.end(),
                                    [window](const Stacked& entry) { return entry.client == window; })) {
        return {Covering::Kind::gone, {}};
    }
    for (const Stacked& entry : stack) {
        if (window != 0 && entry.client == window) {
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
