// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

#include "platform/desktop_still.h"
#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch {
namespace {

using testing::EnvOverride;
using testing::open_test_display;
using testing::PatternWindow;
using testing::XvfbServer;

TEST(DesktopStill, IsTheWholeRootAsShownWithOpaquePixels)
{
    XvfbServer server({.width = 500, .height = 300, .depth = 24, .extra_args = {}});
    auto display = open_test_display(server.display_name());
    PatternWindow window(display.get(), 41, 17, 203, 111);
    window.paint(7);
    DesktopStill still;
    {
        EnvOverride on("DISPLAY", server.display_name().c_str());
        still = start_reading_desktop().get();
    }
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(still.width, 500);
    EXPECT_EQ(still.height, 300);
    ASSERT_EQ(still.stride, 500u * 4);
    ASSERT_EQ(still.pixels.size(), still.stride * 300);
    const BgrxFrame inside{window.width(), window.height(), still.stride,
                           still.pixels.data() + static_cast<std::size_t>(window.y()) * still.stride +
                               static_cast<std::size_t>(window.x()) * 4};
    EXPECT_TRUE(window.frame_matches(inside, {window.x(), window.y(), window.width(), window.height()}));
    for (std::size_t i = 3; i < still.pixels.size(); i += 4) {
        ASSERT_EQ(still.pixels[i], 0xff) << "pixel " << i / 4;
    }
}

// Where it would not be shown, or can't be read as B, G, R, X, nothing is read
// and the overlay reads the screen itself.
TEST(DesktopStill, NothingWhereACompositorBlendsOrThePixelsAreNotBgrx)
{
    {
        XvfbServer server;
        auto display = open_test_display(server.display_name());
        const Window owner = XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display.get(), XInternAtom(display.get(), "_NET_WM_CM_S0", False), owner, CurrentTime);
        XSync(display.get(), False);
        EnvOverride on("DISPLAY", server.display_name().c_str());
        EXPECT_TRUE(start_reading_desktop().get().empty()) << "with a compositing manager";
    }
    {
        XvfbServer server({.width = 640, .height = 480, .depth = 16, .extra_args = {}});
        EnvOverride on("DISPLAY", server.display_name().c_str());
        EXPECT_TRUE(start_reading_desktop().get().empty()) << "at 16 bits a pixel";
    }
    {
        EnvOverride on("DISPLAY", testing::display_without_server);
        EXPECT_TRUE(start_reading_desktop().get().empty()) << "without a server";
    }
}

}  // namespace
}  // namespace blankwatch
