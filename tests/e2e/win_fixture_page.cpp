// Stands in for a marking application on Windows (under Wine in the tests): a
// scanned page at a fixed place on the screen and a "0分" button that logs each
// click it receives. Plain Win32, so the test builds it with the cross compiler
// alone.
//
//   win_fixture_page PAGE_X PAGE_Y PAGE_W PAGE_H BUTTON_X BUTTON_Y BUTTON_W BUTTON_H
//
// Commands on stdin, one a line:
//   blank | written   a new scan of that kind (fresh sensor noise each time);
//                     answers "page blank" / "page written" once it is painted
//   quit
// It says "ready" once both windows are painted. Every click on the button (a
// press and a release, both on the button) prints
//   click X Y KIND
// with the screen point of the release and the kind of page shown.
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT WM_COMMAND_LINE = WM_APP + 1;

struct Page {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
    std::string kind = "blank";
};

Page page;
std::mt19937 noise_source(20240611);
bool button_pressed = false;

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A scan of blank paper: near white, each pixel a few levels off, as a
// scanner's sensor delivers it.
void scan_blank()
{
    std::uniform_int_distribution<int> noise(0, 10);
    for (auto& px : page.pixels) {
        const auto level = static_cast<std::uint32_t>(255 - noise(noise_source));
        px = level << 16 | level << 8 | level;
    }
}

// Lines of pen strokes in dark ink over the blank scan.
void scan_written(HDC dc)
{
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(20, 20, 60));
    HGDIOBJ old = SelectObject(dc, pen);
    for (int line = 0; line < 5; ++line) {
        const int y = 40 + line * 45;
        if (y > page.height - 20) {
            break;
        }
        std::vector<POINT> points;
        for (int x = 30; x < page.width - 30; x += 6) {
            points.push_back({x, y + ((x / 6) % 5 - 2) * 4 - (x / 18 % 3) * 3});
        }
        Polyline(dc, points.data(), static_cast<int>(points.size()));
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void paint_page(HWND window, HDC target)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = page.width;
    info.bmiHeader.biHeight = -page.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(target, 0, 0, page.width, page.height, 0, 0, page.width, page.height, page.pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    (void)window;
}

void new_scan(HWND window, const std::string& kind)
{
    page.kind = kind;
    scan_blank();
    if (kind == "written") {
        // Draw the strokes into the pixels through a DIB section.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = page.width;
        info.bmiHeader.biHeight = -page.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        std::memcpy(bits, page.pixels.data(), page.pixels.size() * 4);
        HGDIOBJ old = SelectObject(dc, bitmap);
        scan_written(dc);
        GdiFlush();
        std::memcpy(page.pixels.data(), bits, page.pixels.size() * 4);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    GdiFlush();
}

LRESULT CALLBACK page_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        paint_page(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_COMMAND_LINE: {
        std::string* line = reinterpret_cast<std::string*>(lparam);
        if (*line == "quit") {
            PostQuitMessage(0);
        } else if (*line == "blank" || *line == "written") {
            new_scan(window, *line);
            say("page " + *line);
        } else {
            say("unknown " + *line);
        }
        delete line;
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK button_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT area;
        GetClientRect(window, &area);
        HBRUSH brush = CreateSolidBrush(button_pressed ? RGB(150, 150, 150) : RGB(200, 200, 200));
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, L"0\u5206", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
        button_pressed = true;
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        const bool was_pressed = button_pressed;
        button_pressed = false;
        ReleaseCapture();
        InvalidateRect(window, nullptr, FALSE);
        POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        RECT area;
        GetClientRect(window, &area);
        // A button acts when the press and the release both land on it.
        if (was_pressed && PtInRect(&area, at)) {
            ClientToScreen(window, &at);
            say("click " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + page.kind);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

HWND make_window(const wchar_t* class_name, WNDPROC proc, const wchar_t* title, int x, int y, int w, int h)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    // A frameless window that the window manager still stacks, as it stacks a
    // marking application's: the overlays must cover it.
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, class_name, title, WS_POPUP, x, y, w, h, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: win_fixture_page PX PY PW PH BX BY BW BH\n");
        return 2;
    }
    int v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = std::atoi(argv[i + 1]);
    }
    SetProcessDPIAware();
    page.width = v[2];
    page.height = v[3];
    page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    scan_blank();

    HWND page_window = make_window(L"FixturePage", page_proc, L"fixture page", v[0], v[1], v[2], v[3]);
    make_window(L"FixtureButton", button_proc, L"fixture button", v[4], v[5], v[6], v[7]);
    GdiFlush();
    say("ready");

    std::thread([page_window] {
        std::string line;
        while (std::getline(std::cin, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
                line.pop_back();
            }
            PostMessageW(page_window, WM_COMMAND_LINE, 0, reinterpret_cast<LPARAM>(new std::string(line)));
        }
        PostMessageW(page_window, WM_COMMAND_LINE, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
    }).detach();

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
