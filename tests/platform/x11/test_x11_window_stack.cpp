// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_window_stack.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::DisplayPtr;
using testing::open_test_display;
using testing::XvfbServer;

bool wait_for(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// openbox on the test's own server: it frames, places and stacks windows as a
// marker's desktop does.
class WindowManager {
public:
    explicit WindowManager(const std::string& display_name)
    {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("DISPLAY", display_name.c_str(), 1);
            execlp("openbox", "openbox", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

Window parent_of(Display* display, Window window)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return parent;
}

// Whether the window is viewable with its top-left pixel at x, y on the root
// window, give or take the manager's frame around it.
bool shown_at(Display* display, Window window, int x, int y)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
        return false;
    }
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &root_x, &root_y, &child);
    constexpr int decoration = 40;
    return root_x >= x && root_x <= x + decoration && root_y >= y && root_y <= y + decoration;
}

// A plain white window of another program: managed (framed, placed and stacked
// by the window manager, then moved to x, y and raised as a user would) or a
// popup that bypasses the manager.
class PlainWindow {
public:
    PlainWindow(Display* display, int x, int y, int width, int height, bool managed = true) : display_(display)
    {
        const Window root = DefaultRootWindow(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = managed ? False : True;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        window_ = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                &attributes);
        if (managed) {
            // Asked for the place, as an application restoring its window does.
            XSizeHints hints{};
            hints.flags = USPosition | PPosition;
            hints.x = x;
            hints.y = y;
            XSetWMNormalHints(display, window_, &hints);
        }
        XMapRaised(display, window_);
        XSync(display, False);
        if (managed) {
            // Placed where the manager likes at first: moved where asked once framed.
            EXPECT_TRUE(wait_for([&] {
                if (parent_of(display, window_) != root && shown_at(display, window_, x, y)) {
                    return true;
                }
                XMoveWindow(display, window_, x, y);
                XSync(display, False);
                return false;
            })) << "the window manager framed the window and put it at (" << x << ", " << y << ")";
            XRaiseWindow(display, window_);
        }
        XSync(display, False);
        EXPECT_TRUE(wait_for([&] {
            XWindowAttributes state{};
            return XGetWindowAttributes(display, window_, &state) != 0 && state.map_state == IsViewable;
        }));
    }
    ~PlainWindow() { close(); }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    void raise()
    {
        XRaiseWindow(display_, window_);
        XSync(display_, False);
    }
    void close()
    {
        if (window_ != 0) {
            XDestroyWindow(display_, window_);
            XSync(display_, False);
            window_ = 0;
        }
    }
    NativeWindow id() const { return window_; }

private:
    Display* display_;
    Window window_ = 0;
};

class WindowStackTest : public ::testing::Test {
protected:
    WindowStackTest()
        : server_(XvfbServer::Options{.width = 800, .height = 600, .depth = 24, .extra_args = {}}),
          manager_(server_.display_name()),
          display_(open_test_display(server_.display_name()))
    {
    }

    void SetUp() override
    {
        const Atom check = XInternAtom(display_.get(), "_NET_SUPPORTING_WM_CHECK", False);
        ASSERT_TRUE(wait_for([&] {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display_.get(), DefaultRootWindow(display_.get()), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &items, &after, &data);
            if (data != nullptr) {
                XFree(data);
            }
            return items == 1;
        })) << "openbox took the display";
        stack_ = std::make_unique<X11WindowStack>(std::make_shared<X11Connection>(server_.display_name().c_str()));
    }

    Display* display() { return display_.get(); }

    // What lies over the page area, as the watch asks before a zero; the condition
    // is waited for, since the window manager restacks on its own time.
    bool becomes(const WindowPlace& noted, Covering::Kind kind, const std::vector<OwnWindow>& ours = {},
                 std::string* own_name = nullptr)
    {
        return wait_for([&] {
            const Covering covering = stack_->covering(noted, page_area, ours);
            if (own_name != nullptr) {
                *own_name = covering.own_name;
            }
            return covering.kind == kind;
        });
    }

    static constexpr ScreenRegion page_area{120, 120, 300, 200};
    static constexpr ScreenPoint page_centre{270, 220};

    XvfbServer server_;
    WindowManager manager_;
    DisplayPtr display_;
    std::unique_ptr<X11WindowStack> stack_;
};

TEST_F(WindowStackTest, TheFramedPageIsNotedAndClearUntilAnotherWindowLiesOverIt)
{
    PlainWindow page(display(), 100, 100, 400, 300);
    // The application's own window is noted, not the manager's frame around it.
    WindowPlace noted;
    ASSERT_TRUE(wait_for([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear));

    {
        PlainWindow other(display(), 300, 250, 200, 150);
        EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "a managed window over a corner";
        EXPECT_EQ(stack_->window_at(ScreenPoint{400, 300}, {}).id, other.id());
        page.raise();
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "the page raised over it again";
    }
    {
        PlainWindow popup(display(), 130, 130, 50, 40, false);
        EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "a popup that bypasses the manager";
    }
    EXPECT_TRUE(becomes(noted, Covering::Kind::clear)) << "the popup closed";
    {
        // Beside the area, not over it.
        PlainWindow beside(display(), 600, 400, 100, 100);
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    }
}

TEST_F(WindowStackTest, OurOwnWindowIsNamedAndNeverTakenForThePage)
{
    PlainWindow page(display(), 100, 100, 400, 300);
    WindowPlace noted;
    ASSERT_TRUE(wait_for([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    PlainWindow control(display(), 200, 150, 150, 100);
    const std::vector<OwnWindow> ours{{control.id(), "本程序的控制窗口"}};
    std::string name;
    EXPECT_TRUE(becomes(noted, Covering::Kind::own_window, ours, &name));
    EXPECT_EQ(name, "本程序的控制窗口");
    EXPECT_TRUE(becomes(noted, Covering::Kind::other_window)) << "the same window, not ours";
    // Framing over our own window notes what lies under it.
    EXPECT_EQ(stack_->window_at(ScreenPoint{250, 200}, ours).id, page.id());
    EXPECT_EQ(stack_->window_at(ScreenPoint{250, 200}, {}).id, control.id());
}

TEST_F(WindowStackTest, AWindowClosedAndOpenedAgainIsGone)
{
    auto page = std::make_unique<PlainWindow>(display(), 100, 100, 400, 300);
    WindowPlace noted;
    ASSERT_TRUE(wait_for([&] { return (noted = stack_->window_at(page_centre, {})).id == page->id(); }));
    page.reset();
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "closed";
    PlainWindow again(display(), 100, 100, 400, 300);
    EXPECT_TRUE(becomes(noted, Covering::Kind::gone)) << "opened again in the same place";
    EXPECT_EQ(stack_->window_at(page_centre, {}).id, again.id());
    // Only the desktop showed at framing: any window over the area covers it.
    EXPECT_TRUE(becomes(WindowPlace{}, Covering::Kind::other_window));
}

TEST_F(WindowStackTest, APageMovedOrResizedSinceItWasNotedHasMovedUntilItIsBackInPlace)
{
    PlainWindow page(display(), 100, 100, 400, 300);
    WindowPlace noted;
    ASSERT_TRUE(wait_for([&] { return (noted = stack_->window_at(page_centre, {})).id == page.id(); }));
    // The window's own area, inside the manager's frame.
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display(), page.id(), DefaultRootWindow(display()), 0, 0, &x, &y, &child);
    EXPECT_EQ(noted.area, (ScreenRegion{x, y, 400, 300}));

    struct Change {
        const char* name;
        int dx;
        int dy;
        int dwidth;
        int dheight;
    };
    const Change changes[] = {
        {"down_25_still_over_the_area", 0, 25, 0, 0},
        {"right_150_partly_off_the_area", 150, 0, 0, 0},
        {"off_the_area", 400, 300, 0, 0},
        {"one_pixel_left", -1, 0, 0, 0},
        {"wider", 0, 0, 10, 0},
        {"shorter", 0, 0, 0, -20},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        XMoveResizeWindow(display(), page.id(), 100 + change.dx, 100 + change.dy,
                          static_cast<unsigned>(400 + change.dwidth), static_cast<unsigned>(300 + change.dheight));
        XSync(display(), False);
        EXPECT_TRUE(becomes(noted, Covering::Kind::moved));
        // Put back where it was, it shows the page as noted again.
        XMoveResizeWindow(display(), page.id(), 100, 100, 400, 300);
        XSync(display(), False);
        EXPECT_TRUE(becomes(noted, Covering::Kind::clear));
    }
}

}  // namespace
}  // namespace blankwatch
