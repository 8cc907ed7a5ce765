#pragma once

// Before Xlib, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture.h"
#include "platform/screen_types.h"

namespace blankwatch::testing {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The test's own connection, apart from the one under test.
DisplayPtr open_test_display(const std::string& name);

// An override-redirect window (no window manager moves it) showing random pixels.
class PatternWindow {
public:
    PatternWindow(Display* display, int x, int y, int width, int height, long event_mask = 0);
    ~PatternWindow();

    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    // Puts a fresh random picture on screen and waits until the server has it.
    void paint(unsigned seed);

    Window id() const { return window_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Whether every pixel of the frame, taken from `region` of the screen
    // (inside this window), has the B, G, R bytes that were painted.
    ::testing::AssertionResult frame_matches(const BgrxFrame& frame, const ScreenRegion& region) const;

private:
    Display* display_;
    Window window_ = 0;
    int x_;
    int y_;
    int width_;
    int height_;
    std::vector<std::uint8_t> bgrx_;  // what was painted, 4 bytes a pixel
};

// Replaces the server's RandR monitors by these, as a desktop with several
// monitors (or one whose layout just changed) reports them; the first gets the
// screen's output. Waits until the server has them.
void set_monitors(Display* display, const std::vector<ScreenRegion>& monitors);

// The next button press or release on the test's connection, or nothing within a few seconds.
std::optional<XButtonEvent> next_button_event(Display* display);

// Where the server has the pointer, asked on the test's own connection.
ScreenPoint server_pointer(Display* display);

// Sets (or with nullptr unsets) an environment variable until destroyed.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value);
    ~EnvOverride();

    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string name_;
    bool had_value_ = false;
    std::string old_value_;
};

}  // namespace blankwatch::testing
