#pragma once

// What the shared platform tests need of a desktop, implemented once for X11
// (an Xvfb of the test's own) and once for Windows (the Wine desktop that
// scripts/test-windows gives): windows of the test at a place, what they were
// clicked with, keys pressed as a user would, and a second start of the program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/global_hotkey.h"
#include "platform/pointer_click.h"
#include "platform/screen_capture.h"
#include "platform/screen_types.h"
#include "platform/window_stack.h"

namespace blankwatch::contract {

// Pixels of a test window, rows top-down, B, G, R, X.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;
};

// Random pixels: a swapped channel order, a bottom-up frame, a mirrored or
// shifted row each shows.
Picture random_picture(int width, int height, unsigned seed);

// A button press or release as the window it landed on saw it.
struct ButtonRecord {
    enum class Kind { primary_down, primary_up, other };
    Kind kind = Kind::other;
    ScreenPoint client;  // relative to the window's top-left pixel
};

class DriverWindow {
public:
    virtual ~DriverWindow() = default;
    virtual NativeWindow id() const = 0;
    // Shows the picture (of the window's size) and waits until the desktop has it.
    virtual void show(const Picture& picture) = 0;
    // Moves or resizes the window itself (not a frame the desktop puts around it).
    virtual void move_to(const ScreenRegion& place) = 0;
    // Above every other window of the test.
    virtual void raise() = 0;
    // The window's own area on screen now, as the desktop has it.
    virtual ScreenRegion area() = 0;
    // Mouse buttons it has seen so far (of test windows only).
    virtual std::vector<ButtonRecord> buttons() = 0;
    virtual void forget_buttons() = 0;
};

// Another start of the program, in a process of its own, that tries the claim.
class ClaimProbe {
public:
    virtual ~ClaimProbe() = default;
    // The next `length` bytes it printed ("claimed", "refused", "asked", "nobody").
    virtual std::string read(std::size_t length) = 0;
    // Ends it as a crash would and waits until it has gone.
    virtual void kill() = 0;
};

// A key that another program holds for the whole desktop while this lives.
class HeldKey {
public:
    virtual ~HeldKey() = default;
    virtual bool held() const = 0;
};

class DesktopDriver {
public:
    enum class Owner {
        test,           // this process's own, topmost, ignoring any window manager, recording clicks
        this_process,   // a managed window made by this process, as the program's control window is
        other_program,  // a managed window of another program, as the marking application's is
    };

    virtual ~DesktopDriver() = default;

    // The whole desktop in physical pixels.
    virtual ScreenRegion desktop() const = 0;
    // How the refusal of a point beyond the desktop names the desktop.
    virtual std::string desktop_as_named() const = 0;

    // Opens a window at `place`, shown and on top once this returns.
    virtual std::unique_ptr<DriverWindow> open_window(const ScreenRegion& place, Owner owner) = 0;

    virtual std::unique_ptr<ScreenCapture> open_capture() = 0;
    virtual std::unique_ptr<PointerClick> open_click() = 0;
    virtual std::unique_ptr<WindowStack> open_stack() = 0;

    // Where the system has the pointer and whether the primary button is down.
    virtual ScreenPoint pointer() = 0;
    virtual bool primary_button_down() = 0;
    // Puts the pointer there as the user's hand would.
    virtual void put_pointer(const ScreenPoint& point) = 0;

    // Presses and releases the key with its modifiers, as a user would.
    virtual void press_key(const HotkeyChord& chord) = 0;
    virtual std::unique_ptr<HeldKey> hold_key_elsewhere(const HotkeyChord& chord) = 0;

    // A second start: "" claims and lets go, "hold" keeps the claim until killed
    // or ended, "forward", refused, asks the holder to come forward.
    virtual std::unique_ptr<ClaimProbe> start_claim_probe(const std::string& mode) = 0;

    // Serves what has arrived for the test (window messages, the server's events),
    // each native message going to `native` first; a message it takes is not dispatched.
    virtual void serve(const std::function<bool(const char* type, const void* message)>& native) = 0;
};

// What the shared suites ask the desktop to offer.
struct DriverNeeds {
    bool window_manager = false;  // windows are framed and stacked as on a marker's desktop
};

struct DriverKind {
    const char* name;
    std::function<std::unique_ptr<DesktopDriver>(const DriverNeeds&)> make;
};

// The platform's desktop; for capture every way it reads the screen (X11 with
// and without shared memory).
std::vector<DriverKind> driver_kinds();
std::vector<DriverKind> capture_driver_kinds();

// Named in test output by its name, not its bytes.
inline void PrintTo(const DriverKind& kind, std::ostream* out) { *out << kind.name; }

inline std::string kind_name(const ::testing::TestParamInfo<DriverKind>& info) { return info.param.name; }

class DesktopContract : public ::testing::TestWithParam<DriverKind> {
protected:
    explicit DesktopContract(DriverNeeds needs = {}) : driver_(GetParam().make(needs)) {}

    DesktopDriver& driver() { return *driver_; }

    // Serves the desktop until `condition` holds or the deadline passes.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10),
                    const std::function<bool(const char*, const void*)>& native = {});
    // Serves the desktop for a while, for what must not arrive.
    void serve_for(std::chrono::milliseconds duration,
                   const std::function<bool(const char*, const void*)>& native = {});

    // Whether every pixel of `frame`, read from `region` of the screen, has the
    // B, G, R of `picture` shown with its corner at `origin`.
    static ::testing::AssertionResult frame_shows(const BgrxFrame& frame, const ScreenRegion& region,
                                                  const Picture& picture, const ScreenPoint& origin);

private:
    std::unique_ptr<DesktopDriver> driver_;
};

}  // namespace blankwatch::contract
