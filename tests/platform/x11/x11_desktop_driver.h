#pragma once

// Before Xlib, whose None and Bool macros break gtest.
#include "../contract/desktop_driver.h"

#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <optional>

#include "x11_test_support.h"
#include "xvfb_server.h"

namespace blankwatch::testing {

// openbox on the test's own server: it frames, places and stacks windows as a
// marker's desktop does. Started ready (it has taken the display) or throws.
class WindowManager {
public:
    explicit WindowManager(const std::string& display_name);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

class X11DriverWindow;

// The shared platform suites' desktop on X11: an 800x600 Xvfb of the test's own,
// DISPLAY pointed at it while the driver lives.
class X11DesktopDriver : public contract::DesktopDriver {
public:
    X11DesktopDriver(const contract::DriverNeeds& needs, bool shared_memory);
    ~X11DesktopDriver() override;

    ScreenRegion desktop() const override { return {0, 0, width, height}; }
    std::string desktop_as_named() const override;
    std::unique_ptr<contract::DriverWindow> open_window(const ScreenRegion& place, Owner owner) override;
    std::unique_ptr<ScreenCapture> open_capture() override;
    std::unique_ptr<PointerClick> open_click() override;
    std::unique_ptr<WindowStack> open_stack() override;
    ScreenPoint pointer() override;
    bool primary_button_down() override;
    void put_pointer(const ScreenPoint& point) override;
    void press_key(const HotkeyChord& chord) override;
    std::unique_ptr<contract::HeldKey> hold_key_elsewhere(const HotkeyChord& chord) override;
    std::unique_ptr<contract::ClaimProbe> start_claim_probe(const std::string& mode) override;
    void serve(const std::function<bool(const char*, const void*)>& native) override;

    const XvfbServer& server() const { return server_; }
    Display* display() { return display_.get(); }
    // A popup of another program that bypasses the window manager.
    std::unique_ptr<contract::DriverWindow> open_popup(const ScreenRegion& place);

    static constexpr int width = 800;
    static constexpr int height = 600;

private:
    friend class X11DriverWindow;

    XvfbServer server_;
    EnvOverride display_variable_;
    std::optional<WindowManager> manager_;
    DisplayPtr display_;
    std::map<Window, X11DriverWindow*> windows_;
};

}  // namespace blankwatch::testing
