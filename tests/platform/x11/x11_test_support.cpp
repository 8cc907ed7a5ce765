#include "x11_test_support.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

namespace blankwatch::testing {

DisplayPtr open_test_display(const std::string& name)
{
    DisplayPtr display(XOpenDisplay(name.c_str()));
    if (!display) {
        throw std::runtime_error("cannot open test display " + name);
    }
    return display;
}

PatternWindow::PatternWindow(Display* display, int x, int y, int width, int height, long event_mask)
    : display_(display), x_(x), y_(y), width_(width), height_(height)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.event_mask = event_mask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
}

PatternWindow::~PatternWindow()
{
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

void PatternWindow::paint(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    bgrx_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
    for (std::size_t i = 0; i < bgrx_.size(); i += 4) {
        bgrx_[i] = static_cast<std::uint8_t>(byte(random));
        bgrx_[i + 1] = static_cast<std::uint8_t>(byte(random));
        bgrx_[i + 2] = static_cast<std::uint8_t>(byte(random));
    }
    // XDestroyImage frees the pixels, so hand it a copy of its own.
    char* pixels = static_cast<char*>(std::malloc(bgrx_.size()));
    std::memcpy(pixels, bgrx_.data(), bgrx_.size());
    const int screen = DefaultScreen(display_);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                                 ZPixmap, 0, pixels, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                                 32, width_ * 4);
    image->byte_order = LSBFirst;
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XPutImage(display_, window_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width_),
              static_cast<unsigned>(height_));
    XFreeGC(display_, gc);
    XDestroyImage(image);
    XSync(display_, False);
}

::testing::AssertionResult PatternWindow::frame_matches(const BgrxFrame& frame, const ScreenRegion& region) const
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
        const std::size_t window_row = static_cast<std::size_t>(region.y - y_ + row);
        const std::uint8_t* want =
            bgrx_.data() + (window_row * static_cast<std::size_t>(width_) + static_cast<std::size_t>(region.x - x_)) * 4;
        for (int column = 0; column < region.width; ++column) {
            for (int channel = 0; channel < 3; ++channel) {
                const std::size_t at = static_cast<std::size_t>(column) * 4 + static_cast<std::size_t>(channel);
                if (got[at] != want[at]) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << column << ", " << row << ") of " << to_string(region) << " channel "
                           << channel << ": got " << int(got[at]) << ", painted " << int(want[at]);
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

void set_monitors(Display* display, const std::vector<ScreenRegion>& monitors)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == nullptr || resources->noutput < 1) {
        throw std::runtime_error("the test server has no RandR output");
    }
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);

    // Monitors of earlier calls go first, so that only the new ones remain.
    int count = 0;
    if (XRRMonitorInfo* old = XRRGetMonitors(display, root, False, &count)) {
        for (int i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, old[i].name);
            if (name != nullptr && std::string_view(name).starts_with("TEST-")) {
                XRRDeleteMonitor(display, root, old[i].name);
            }
            XFree(name);
        }
        XRRFreeMonitors(old);
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, i == 0 ? 1 : 0);
        const std::string name = "TEST-" + std::to_string(i);
        monitor->name = XInternAtom(display, name.c_str(), False);
        monitor->primary = i == 0 ? True : False;
        monitor->x = monitors[i].x;
        monitor->y = monitors[i].y;
        monitor->width = monitors[i].width;
        monitor->height = monitors[i].height;
        // About 96 dots per inch; nothing here reads it.
        monitor->mwidth = monitors[i].width * 254 / 960;
        monitor->mheight = monitors[i].height * 254 / 960;
        if (i == 0) {
            monitor->outputs[0] = output;
        }
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    XSync(display, False);

    int active = 0;
    XRRMonitorInfo* now = XRRGetMonitors(display, root, True, &active);
    if (now != nullptr) {
        XRRFreeMonitors(now);
    }
    if (active != static_cast<int>(monitors.size())) {
        throw std::runtime_error("the test server reports " + std::to_string(active) + " monitors, not " +
                                 std::to_string(monitors.size()));
    }
}

ScreenPoint server_pointer(Display* display)
{
    Window root = 0;
    Window child = 0;
    int root_x = -1;
    int root_y = -1;
    int window_x = 0;
    int window_y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x, &window_y, &mask);
    return {root_x, root_y};
}

EnvOverride::EnvOverride(const char* name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name)) {
        had_value_ = true;
        old_value_ = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

EnvOverride::~EnvOverride()
{
    if (had_value_) {
        setenv(name_.c_str(), old_value_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::optional<XButtonEvent> next_button_event(Display* display)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress || event.type == ButtonRelease) {
                return event.xbutton;
            }
        }
        pollfd waiting{ConnectionNumber(display), POLLIN, 0};
        poll(&waiting, 1, 50);
    }
    return std::nullopt;
}

}  // namespace blankwatch::testing
