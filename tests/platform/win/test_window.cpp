#include "test_window.h"

#include <stdexcept>
#include <thread>
#include <utility>

namespace blankwatch::testing {

namespace {

constexpr const wchar_t* class_name = L"blankwatch_test_window";

void register_class()
{
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        window_class.lpszClassName = class_name;
        return RegisterClassW(&window_class) != 0;
    }();
    if (!registered) {
        throw std::runtime_error("RegisterClassW failed");
    }
}

}  // namespace

TestWindow::TestWindow(const RECT& screen_rect, std::vector<Patch> patches) : patches_(std::move(patches))
{
    register_class();
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, class_name, L"blankwatch test", WS_POPUP,
                              screen_rect.left, screen_rect.top, screen_rect.right - screen_rect.left,
                              screen_rect.bottom - screen_rect.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
    if (window_ == nullptr) {
        throw std::runtime_error("CreateWindowExW failed");
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindow::procedure));
    ShowWindow(window_, SW_SHOWNORMAL);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
}

TestWindow::~TestWindow()
{
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(window_);
    pump_for(std::chrono::milliseconds(20));
}

LRESULT CALLBACK TestWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT:
        self->paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        // GET_X_LPARAM without <windowsx.h>: signed 16-bit halves.
        const POINT client{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        self->buttons_.push_back({message, client});
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void TestWindow::paint()
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    for (const Patch& patch : patches_) {
        HBRUSH brush = CreateSolidBrush(patch.colour);
        FillRect(dc, &patch.rect, brush);
        DeleteObject(brush);
    }
    EndPaint(window_, &paint);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void pump_for(std::chrono::milliseconds duration)
{
    pump_until([] { return false; }, duration);
}

}  // namespace blankwatch::testing
