#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"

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

}  // namespace blankwatch
