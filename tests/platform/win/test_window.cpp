#include "test_window.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/win/win_text.h"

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
    if (!picture_.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = picture_width_;
        info.bmiHeader.biHeight = -picture_height_;  // negative: rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(picture_width_), static_cast<DWORD>(picture_height_), 0, 0, 0,
                          static_cast<UINT>(picture_height_), picture_.data(), &info, DIB_RGB_COLORS);
    }
    EndPaint(window_, &paint);
}

void TestWindow::show_picture(std::vector<std::uint8_t> bgrx, int width, int height)
{
    picture_ = std::move(bgrx);
    picture_width_ = width;
    picture_height_ = height;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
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

ChildProcess::ChildProcess(const std::wstring& exe_name, const std::wstring& arguments, DWORD creation_flags)
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + exe_name;

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    if (!CreatePipe(&out_, &child_out, &inherit, 0) || !CreatePipe(&child_in, &in_, &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    // Our ends stay ours: a child holding them would never see its input close.
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = child_out;
    std::wstring command = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    const BOOL created = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, creation_flags, nullptr,
                                        nullptr, &startup, &process_);
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (!created) {
        CloseHandle(in_);
        CloseHandle(out_);
        throw std::runtime_error("CreateProcessW failed for " + utf16_to_utf8(path));
    }
}

std::string ChildProcess::read(DWORD at_most)
{
    std::string buffer(at_most, '\0');
    DWORD got = 0;
    if (!ReadFile(out_, buffer.data(), at_most, &got, nullptr)) {
        return {};
    }
    buffer.resize(got);
    return buffer;
}

std::string ChildProcess::read_line()
{
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(out_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        line += c;
    }
    return line;
}

void ChildProcess::end()
{
    if (in_ == nullptr) {
        return;
    }
    CloseHandle(in_);
    in_ = nullptr;
    WaitForSingleObject(process_.hProcess, INFINITE);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    CloseHandle(out_);
}

void ChildProcess::kill()
{
    TerminateProcess(process_.hProcess, 9);
    WaitForSingleObject(process_.hProcess, INFINITE);
}

}  // namespace blankwatch::testing
