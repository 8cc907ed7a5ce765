// Over 400 lines: the X11 side of the shared platform suites, one driver with its windows and events.
#include "x11_desktop_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "platform/x11/x11_screen_capture.h"
#include "platform/x11/x11_window_stack.h"

namespace blankwatch::testing {

namespace {

using contract::ButtonRecord;

bool wait_for(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

KeySym keysym_of(int key)
{
    if (key >= 'A' && key <= 'Z') {
        return XK_a + (key - 'A');
    }
    if (key >= '0' && key <= '9') {
        return XK_0 + (key - '0');
    }
    if (key >= HOTKEY_F1 && key <= HOTKEY_F24) {
        return XK_F1 + (key - HOTKEY_F1);
    }
    switch (key) {
    case HOTKEY_PAUSE:
        return XK_Pause;
    case HOTKEY_SCROLL_LOCK:
        return XK_Scroll_Lock;
    case HOTKEY_PRINT:
        return XK_Print;
    default:
        throw std::runtime_error("the test has no key sym for key " + std::to_string(key));
    }
}

unsigned modifiers_of(const HotkeyChord& chord)
{
    return (chord.ctrl ? ControlMask : 0U) | (chord.alt ? Mod1Mask : 0U) | (chord.shift ? ShiftMask : 0U);
}

ScreenRegion area_of(Display* display, Window window)
{
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return {};
    }
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
}

bool viewable(Display* display, Window window)
{
    XWindowAttributes state{};
    return XGetWindowAttributes(display, window, &state) != 0 && state.map_state == IsViewable;
}

class X11HeldKey : public contract::HeldKey {
public:
    X11HeldKey(const std::string& display_name, const HotkeyChord& chord) : display_(open_test_display(display_name))
    {
        Display* display = display_.get();
        const KeyCode code = XKeysymToKeycode(display, keysym_of(chord.key));
        // Checked through xcb: an Xlib error would go to the process-wide handler.
        xcb_connection_t* xcb = XGetXCBConnection(display);
        const xcb_void_cookie_t grab =
            xcb_grab_key_checked(xcb, 0, static_cast<xcb_window_t>(DefaultRootWindow(display)),
                                 static_cast<std::uint16_t>(modifiers_of(chord)), code, XCB_GRAB_MODE_ASYNC,
                                 XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(xcb, grab);
        held_ = error == nullptr;
        std::free(error);
    }
    bool held() const override { return held_; }

private:
    DisplayPtr display_;  // closing it lets go of the key
    bool held_ = false;
};

// Another start, forked: the child closes every descriptor it inherited but
// its pipes, so that no connection of this process stays open in it.
class X11ClaimProbe : public contract::ClaimProbe {
public:
    explicit X11ClaimProbe(const std::string& mode)
    {
        int out[2];
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != out[1] && fd != in[0]) {
                    close(fd);
                }
            }
            const auto say = [&](const char* text) { (void)!write(out[1], text, std::strlen(text)); };
            try {
                const std::unique_ptr<InstanceClaim> claim = claim_desktop();
                say(claim ? "claimed" : "refused");
                if (mode == "forward" && !claim) {
                    say(ask_claim_holder_forward().watch ? "asked" : "nobody");
                }
                if (mode == "hold" && claim) {
                    char c = 0;
                    while (::read(in[0], &c, 1) > 0) {
                    }
                }
            } catch (const PlatformError& error) {
                say(error.what());
                _exit(1);
            }
            _exit(0);
        }
        close(out[1]);
        close(in[0]);
        out_ = out[0];
        in_ = in[1];
    }
    ~X11ClaimProbe() override
    {
        close(in_);
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    std::string read(std::size_t length) override
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.size() < length && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{out_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            char buffer[64];
            const ssize_t got = ::read(out_, buffer, std::min(sizeof buffer, length - text.size()));
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    void kill() override
    {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

}  // namespace

WindowManager::WindowManager(const std::string& display_name)
{
    pid_ = fork();
    if (pid_ == 0) {
        setenv("DISPLAY", display_name.c_str(), 1);
        execlp("openbox", "openbox", static_cast<char*>(nullptr));
        _exit(127);
    }
    const DisplayPtr display = open_test_display(display_name);
    const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", False);
    const bool ready = wait_for([&] {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), check, 0, 1, False, XA_WINDOW, &type,
                           &format, &items, &after, &data);
        if (data != nullptr) {
            XFree(data);
        }
        return items == 1;
    });
    if (!ready) {
        throw std::runtime_error("openbox did not take the display");
    }
}

WindowManager::~WindowManager()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

class X11DriverWindow : public contract::DriverWindow {
public:
    // Managed windows ask for their place with static gravity, so that the
    // place is the window's own and not that of the manager's frame.
    X11DriverWindow(X11DesktopDriver& driver, const ScreenRegion& place, bool managed, bool ours, bool input)
        : driver_(driver), display_(driver.display())
    {
        const Window root = DefaultRootWindow(display_);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed ? False : True;
        attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
        attributes.event_mask = input ? ButtonPressMask | ButtonReleaseMask : 0;
        window_ = XCreateWindow(display_, root, place.x, place.y, static_cast<unsigned>(place.width),
                                static_cast<unsigned>(place.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        if (managed) {
            XSizeHints hints{};
            hints.flags = USPosition | PPosition | PWinGravity;
            hints.x = place.x;
            hints.y = place.y;
            hints.win_gravity = StaticGravity;
            XSetWMNormalHints(display_, window_, &hints);
        }
        if (ours) {
            // As the toolkit marks its windows: this process on this machine.
            const long pid = getpid();
            XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
            char host[HOST_NAME_MAX + 1] = {};
            gethostname(host, sizeof host - 1);
            XChangeProperty(display_, window_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
        }
        XMapRaised(display_, window_);
        XSync(display_, False);
        // Placed where the manager likes at first: moved where asked once framed.
        const bool placed = wait_for([&] {
            if (viewable(display_, window_) && area_of(display_, window_) == place) {
                return true;
            }
            XMoveResizeWindow(display_, window_, place.x, place.y, static_cast<unsigned>(place.width),
                              static_cast<unsigned>(place.height));
            XSync(display_, False);
            return false;
        });
        if (!placed) {
            throw std::runtime_error("the window did not come to " + to_string(place) + " but to " +
                                     to_string(area_of(display_, window_)));
        }
        raise();
        driver_.windows_[window_] = this;
    }
    ~X11DriverWindow() override
    {
        driver_.windows_.erase(window_);
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }

    NativeWindow id() const override { return window_; }

    void show(const contract::Picture& picture) override
    {
        // XDestroyImage frees the pixels, so hand it a copy of its own.
        char* pixels = static_cast<char*>(std::malloc(picture.bgrx.size()));
        std::memcpy(pixels, picture.bgrx.data(), picture.bgrx.size());
        const int screen = DefaultScreen(display_);
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                     0, pixels, static_cast<unsigned>(picture.width),
                                     static_cast<unsigned>(picture.height), 32, picture.width * 4);
        image->byte_order = LSBFirst;
        GC gc = XCreateGC(display_, window_, 0, nullptr);
        XPutImage(display_, window_, gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
                  static_cast<unsigned>(picture.height));
        XFreeGC(display_, gc);
        XDestroyImage(image);
        XSync(display_, False);
    }

    void move_to(const ScreenRegion& place) override
    {
        XMoveResizeWindow(display_, window_, place.x, place.y, static_cast<unsigned>(place.width),
                          static_cast<unsigned>(place.height));
        XSync(display_, False);
    }

    void raise() override
    {
        XRaiseWindow(display_, window_);
        XSync(display_, False);
    }

    ScreenRegion area() override { return area_of(display_, window_); }

    std::vector<ButtonRecord> buttons() override { return buttons_; }
    void forget_buttons() override { buttons_.clear(); }

    void record(const XButtonEvent& event)
    {
        ButtonRecord record;
        if (event.button == Button1) {
            record.kind = event.type == ButtonPress ? ButtonRecord::Kind::primary_down : ButtonRecord::Kind::primary_up;
        }
        record.client = {event.x, event.y};
        // The event's root position must agree with the window's own.
        if (event.x_root - event.x != area().x || event.y_root - event.y != area().y) {
            record.kind = ButtonRecord::Kind::other;
        }
        buttons_.push_back(record);
    }

private:
    X11DesktopDriver& driver_;
    Display* display_;
    Window window_ = 0;
    std::vector<ButtonRecord> buttons_;
};

X11DesktopDriver::X11DesktopDriver(const contract::DriverNeeds& needs, bool shared_memory)
    : server_(XvfbServer::Options{.width = width,
                                  .height = height,
                                  .depth = 24,
                                  .extra_args = shared_memory ? std::vector<std::string>{}
                                                              : std::vector<std::string>{"-extension", "MIT-SHM"}}),
      display_variable_("DISPLAY", server_.display_name().c_str())
{
    if (needs.window_manager) {
        manager_.emplace(server_.display_name());
    }
    display_ = open_test_display(server_.display_name());
}

X11DesktopDriver::~X11DesktopDriver() = default;

std::string X11DesktopDriver::desktop_as_named() const
{
    return std::to_string(width) + "×" + std::to_string(height);
}

std::unique_ptr<contract::DriverWindow> X11DesktopDriver::open_window(const ScreenRegion& place, Owner owner)
{
    return std::make_unique<X11DriverWindow>(*this, place, owner != Owner::test, owner == Owner::this_process,
                                             owner == Owner::test);
}

std::unique_ptr<contract::DriverWindow> X11DesktopDriver::open_popup(const ScreenRegion& place)
{
    return std::make_unique<X11DriverWindow>(*this, place, false, false, false);
}

std::unique_ptr<ScreenCapture> X11DesktopDriver::open_capture()
{
    return std::make_unique<X11ScreenCapture>(std::make_shared<X11Connection>(server_.display_name().c_str()));
}

std::unique_ptr<PointerClick> X11DesktopDriver::open_click()
{
    return std::make_unique<X11PointerClick>(std::make_shared<X11Connection>(server_.display_name().c_str()));
}

std::unique_ptr<WindowStack> X11DesktopDriver::open_stack()
{
    return std::make_unique<X11WindowStack>(std::make_shared<X11Connection>(server_.display_name().c_str()));
}

ScreenPoint X11DesktopDriver::pointer() { return server_pointer(display_.get()); }

bool X11DesktopDriver::primary_button_down()
{
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned mask = 0;
    XQueryPointer(display_.get(), DefaultRootWindow(display_.get()), &root, &child, &root_x, &root_y, &window_x,
                  &window_y, &mask);
    return (mask & Button1Mask) != 0;
}

void X11DesktopDriver::put_pointer(const ScreenPoint& point)
{
    XWarpPointer(display_.get(), 0, DefaultRootWindow(display_.get()), 0, 0, 0, 0, point.x, point.y);
    XSync(display_.get(), False);
}

void X11DesktopDriver::press_key(const HotkeyChord& chord)
{
    Display* display = display_.get();
    std::vector<KeyCode> held;
    const auto hold = [&](bool on, KeySym modifier) {
        if (on) {
            held.push_back(XKeysymToKeycode(display, modifier));
        }
    };
    hold(chord.ctrl, XK_Control_L);
    hold(chord.alt, XK_Alt_L);
    hold(chord.shift, XK_Shift_L);
    held.push_back(XKeysymToKeycode(display, keysym_of(chord.key)));
    for (const KeyCode code : held) {
        XTestFakeKeyEvent(display, code, True, 0);
    }
    for (auto code = held.rbegin(); code != held.rend(); ++code) {
        XTestFakeKeyEvent(display, *code, False, 0);
    }
    XSync(display, False);
}

std::unique_ptr<contract::HeldKey> X11DesktopDriver::hold_key_elsewhere(const HotkeyChord& chord)
{
    return std::make_unique<X11HeldKey>(server_.display_name(), chord);
}

std::unique_ptr<contract::ClaimProbe> X11DesktopDriver::start_claim_probe(const std::string& mode)
{
    return std::make_unique<X11ClaimProbe>(mode);
}

void X11DesktopDriver::serve(const std::function<bool(const char*, const void*)>&)
{
    // Native messages are the toolkit's on X11: nothing here comes as one.
    Display* display = display_.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ButtonPress && event.type != ButtonRelease) {
            continue;
        }
        const auto window = windows_.find(event.xbutton.window);
        if (window != windows_.end()) {
            window->second->record(event.xbutton);
        }
    }
}

}  // namespace blankwatch::testing

namespace blankwatch::contract {

std::vector<DriverKind> driver_kinds()
{
    return {{"X11", [](const DriverNeeds& needs) {
                 return std::make_unique<testing::X11DesktopDriver>(needs, true);
             }}};
}

std::vector<DriverKind> capture_driver_kinds()
{
    return {{"X11SharedMemory",
             [](const DriverNeeds& needs) { return std::make_unique<testing::X11DesktopDriver>(needs, true); }},
            {"X11GetImage",
             [](const DriverNeeds& needs) { return std::make_unique<testing::X11DesktopDriver>(needs, false); }}};
}

}  // namespace blankwatch::contract
