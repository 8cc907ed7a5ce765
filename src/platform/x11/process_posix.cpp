#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace blankwatch {

namespace {
void write_line(std::FILE* stream, std::string_view utf8)
{
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void print_line(std::string_view utf8) { write_line(stdout, utf8); }

void print_error_line(std::string_view utf8) { write_line(stderr, utf8); }

void with_error_stream_muted(const std::function<void()>& action)
{
    std::fflush(stderr);
    const int saved = dup(2);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nothing >= 0) {
        dup2(nothing, 2);
    }
    if (nothing >= 0) {
        close(nothing);
    }
    struct Restore {
        int saved;
        ~Restore()
        {
            std::fflush(stderr);
            if (saved >= 0) {
                dup2(saved, 2);
                close(saved);
            }
        }
    } restore{saved};
    action();
}

std::string_view native_line_break() { return "\n"; }

std::FILE* open_file_utf8(const char* utf8_path, const char* mode) { return std::fopen(utf8_path, mode); }

int flush_file_to_disk(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int flush_folder_to_disk(const char* utf8_path)
{
    const int fd = open(utf8_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int result = fsync(fd) == 0 ? 0 : errno;
    // Some file systems keep no folder to flush.
    if (result == EINVAL || result == ENOTSUP) {
        result = 0;
    }
    close(fd);
    return result;
}

void keep_log_file(const char*) {}

std::string working_folder()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

char native_path_separator() { return '/'; }

std::string installed_settings_folder()
{
    // A relative XDG_CONFIG_HOME is ignored, as the launcher ignores it.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/') {
        return std::string(config_home) + "/blankwatch";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/blankwatch";
    }
    return {};
}

std::string installed_settings_folder_spelt()
{
    return "~/.config/blankwatch（设置了 XDG_CONFIG_HOME 时为 $XDG_CONFIG_HOME/blankwatch）";
}

std::string installed_start_name() { return "菜单中的“试卷空白监控系统”"; }

std::string settings_place_advice()
{
    const std::string folder = installed_settings_folder();
    return "从" + installed_start_name() + "启动时，程序在设置文件夹 " +
           (folder.empty() ? installed_settings_folder_spelt() : folder) +
           " 中读取它，第一次启动时会放入示例设置；在终端中启动时，请先进入 config.json 所在的文件夹";
}

void catch_end_requests(std::function<void()> request)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Blocked here, and so in every thread made from now on: only the waiting
    // thread below takes them, and never in the middle of a worker's click.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, request = std::move(request)] {
        bool requested = false;
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) {
                continue;
            }
            if (requested) {
                std::fflush(stdout);
                std::_Exit(128 + signal);
            }
            requested = true;
            request();
        }
    }).detach();
}

// glibc serves blocks the size of a screen from its heap once one such block
// has been freed, and keeps up to twice that size free there.
void return_freed_memory() { malloc_trim(0); }

}  // namespace blankwatch
