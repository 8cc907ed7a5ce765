#include <cstdio>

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

std::string_view native_line_break() { return "\n"; }

}  // namespace blankwatch
