#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/windows_include.h"

namespace blankwatch::testing {

// A rectangle of the window's client area and the colour it is painted in.
struct Patch {
    RECT rect;
    COLORREF colour;
};

struct ButtonMessage {
    UINT message;  // WM_LBUTTONDOWN, WM_LBUTTONUP, ...
    POINT client;  // where, in client coordinates
};

// A borderless, topmost window of the test's own at a given screen rectangle,
// painted in patches and recording the mouse button messages it gets.
class TestWindow {
public:
    TestWindow(const RECT& screen_rect, std::vector<Patch> patches);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }
    const std::vector<ButtonMessage>& buttons() const { return buttons_; }
    void forget_buttons() { buttons_.clear(); }

    // Shows these pixels (rows top-down, B, G, R, X; the client area's size)
    // over the patches from now on.
    void show_picture(std::vector<std::uint8_t> bgrx, int width, int height);

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void paint();

    HWND window_ = nullptr;
    std::vector<Patch> patches_;
    std::vector<std::uint8_t> picture_;
    int picture_width_ = 0;
    int picture_height_ = 0;
    std::vector<ButtonMessage> buttons_;
};

// A program next to this test's .exe, started with `arguments` and with its
// standard input and output (errors included) on pipes of ours. Closing its
// input is how a probe is asked to end; going out of scope asks and waits.
class ChildProcess {
public:
    ChildProcess(const std::wstring& exe_name, const std::wstring& arguments, DWORD creation_flags = 0);
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What one read of its output gives, at most `at_most` bytes; empty once it has closed it.
    std::string read(DWORD at_most);
    // Its next line of output, without the line break.
    std::string read_line();
    // Closes its input and waits until it has ended.
    void end();
    // Ends it at once, as a crash would, and waits until it has.
    void kill();

private:
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;
    PROCESS_INFORMATION process_{};
};

// Serves this thread's messages until `done` holds or the deadline passes;
// returns whether `done` held. Wine draws and delivers input asynchronously.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Serves this thread's messages for the given time.
void pump_for(std::chrono::milliseconds duration);

}  // namespace blankwatch::testing
