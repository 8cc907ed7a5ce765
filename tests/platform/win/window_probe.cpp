// A plain window of another program for test_win_window_stack: shown at
// X Y W H (screen pixels) on top of the others, it prints its handle in decimal
// and stays until its standard input closes.
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/win/windows_include.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: window_probe X Y W H", stderr);
        return 2;
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    window_class.lpszClassName = L"blankwatch_window_probe";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, window_class.lpszClassName, L"window probe", WS_POPUP,
                                  std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                  nullptr, nullptr, window_class.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    UpdateWindow(window);
    std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    std::fflush(stdout);
    const DWORD main_thread = GetCurrentThreadId();
    std::thread([main_thread] {
        while (std::fgetc(stdin) != EOF) {
        }
        PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
    }).detach();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(window);
    return 0;
}
