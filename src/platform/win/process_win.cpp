#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <io.h>

#include "platform/process.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

constexpr std::string_view line_break = "\r\n";

// Keeps the lines of the worker and the UI thread whole.
std::mutex& console_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// A console shows UTF-16 as it is, whatever its code page; WriteFile of UTF-8
// bytes would come out garbled in the usual GBK console.
void write_console(HANDLE handle, const std::wstring& text)
{
    // Old consoles refuse single writes much beyond 64 KB.
    constexpr std::size_t chunk = 8192;
    for (std::size_t done = 0; done < text.size();) {
        const DWORD length = static_cast<DWORD>(std::min(chunk, text.size() - done));
        DWORD written = 0;
        if (!WriteConsoleW(handle, text.data() + done, length, &written, nullptr) || written == 0) {
            return;
        }
        done += written;
    }
}

// A pipe or file gets the UTF-8 bytes unchanged.
void write_bytes(HANDLE handle, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD length = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, length, &written, nullptr) || written == 0) {
            return;
        }
        done += written;
    }
}

// The log file's handle, once keep_log_file opened it; written under console_mutex.
HANDLE log_file = INVALID_HANDLE_VALUE;

std::string local_time_stamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

void write_line(DWORD which, std::string_view utf8)
{
    std::string line(utf8);
    line += line_break;
    std::lock_guard lock(console_mutex());
    if (log_file != INVALID_HANDLE_VALUE) {
        write_bytes(log_file, local_time_stamp() + line);
    }
    // Looked up each time: a GUI start has no standard handles at all.
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        write_console(handle, utf8_to_utf16(line));
    } else {
        write_bytes(handle, line);
    }
}

std::function<void()>& end_request()
{
    static std::function<void()> request;
    return request;
}

std::atomic<bool> requested{false};

constexpr const wchar_t* session_window_class = L"blankwatch-session";

// A hidden top-level window: the session sends its end to every such window.
// The toolkit's own windows get it as well, but the toolkit only quits its
// event loop; this asks the program to end as a closed window does.
LRESULT CALLBACK session_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wparam != FALSE) {
            if (!requested.exchange(true)) {
                end_request()();
            }
            // The session may end the process as soon as every window has
            // answered: this one answers when the process has ended, which
            // takes at most one capture or click, or after 10 s.
            Sleep(10'000);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void watch_session()
{
    WNDCLASSW type{};
    type.lpfnWndProc = session_window_proc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = session_window_class;
    if (RegisterClassW(&type) == 0) {
        return;
    }
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, session_window_class, L"blankwatch", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, type.hInstance, nullptr);
    if (window == nullptr) {
        return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
}

}  // namespace

void print_line(std::string_view utf8) { write_line(STD_OUTPUT_HANDLE, utf8); }

void print_error_line(std::string_view utf8) { write_line(STD_ERROR_HANDLE, utf8); }

// The C runtime's descriptor 2, where libraries write with fprintf(stderr).
void with_error_stream_muted(const std::function<void()>& action)
{
    std::fflush(stderr);
    const int saved = _dup(2);
    const int nothing = _open("NUL", _O_WRONLY);
    if (saved >= 0 && nothing >= 0) {
        _dup2(nothing, 2);
    }
    if (nothing >= 0) {
        _close(nothing);
    }
    struct Restore {
        int saved;
        ~Restore()
        {
            std::fflush(stderr);
            if (saved >= 0) {
                _dup2(saved, 2);
                _close(saved);
            }
        }
    } restore{saved};
    action();
}

std::string_view native_line_break() { return line_break; }

std::FILE* open_file_utf8(const char* utf8_path, const char* mode)
{
    const std::wstring path = utf8_to_utf16(utf8_path);
    const std::wstring wide_mode = utf8_to_utf16(mode);
    return _wfopen(path.c_str(), wide_mode.c_str());
}

int flush_file_to_disk(int fd) { return _commit(fd) == 0 ? 0 : errno; }

// NTFS keeps a folder's names in its journal; there is no folder to flush.
int flush_folder_to_disk(const char*) { return 0; }

void catch_end_requests(std::function<void()> request)
{
    end_request() = std::move(request);
    std::thread(watch_session).detach();
}

void keep_log_file(const char* utf8_path)
{
    const std::wstring name = utf8_to_utf16(utf8_path);
    // Named in full now: the log stays where it was begun.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return;
        }
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    WIN32_FILE_ATTRIBUTE_DATA about{};
    const bool too_long = GetFileAttributesExW(full.c_str(), GetFileExInfoStandard, &about) &&
                          (about.nFileSizeHigh != 0 || about.nFileSizeLow > (1u << 20));
    HANDLE file = CreateFileW(full.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, too_long ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::lock_guard lock(console_mutex());
    if (log_file != INVALID_HANDLE_VALUE) {
        CloseHandle(log_file);
    }
    log_file = file;
}

std::string working_folder()
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring folder(needed, L'\0');
    folder.resize(GetCurrentDirectoryW(needed, folder.data()));
    // The root of a drive keeps its backslash; other folders have none at the end.
    return utf16_to_utf8(folder);
}

char native_path_separator() { return '\\'; }

std::string installed_settings_folder()
{
    const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring folder(needed, L'\0');
    folder.resize(GetEnvironmentVariableW(L"APPDATA", folder.data(), needed));
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    if (folder.empty()) {
        return {};
    }
    return utf16_to_utf8(folder) + "\\blankwatch";
}

std::string installed_settings_folder_spelt() { return "%APPDATA%\\blankwatch"; }

std::string installed_start_name() { return "开始菜单中的“试卷空白监控系统”"; }

std::string settings_place_advice()
{
    const std::string folder = installed_settings_folder();
    return "从" + installed_start_name() + "启动时，程序在设置文件夹 " +
           (folder.empty() ? installed_settings_folder_spelt() : folder) +
           " 中读取它，安装时已放入示例设置；双击便携版（解压的 ZIP）中的 blankwatch.exe 时，"
           "程序在 blankwatch.exe 所在的文件夹中读取它";
}

// The Windows heap gives blocks this large back to the system when they are freed.
void return_freed_memory() {}

}  // namespace blankwatch
