#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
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

void write_line(DWORD which, std::string_view utf8)
{
    std::string line(utf8);
    line += line_break;
    std::lock_guard lock(console_mutex());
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

// The system calls this on a thread of its own.
BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (requested.exchange(true)) {
            std::_Exit(1);
        }
        end_request()();
        return TRUE;
    default:
        return FALSE;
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
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The Windows heap gives blocks this large back to the system when they are freed.
void return_freed_memory() {}

}  // namespace blankwatch
