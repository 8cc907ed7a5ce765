#pragma once

#include <functional>
#include <string_view>

namespace blankwatch {

// One UTF-8 line on standard output, flushed at once so a pipe sees it immediately.
void print_line(std::string_view utf8);
// One UTF-8 line on the error stream.
void print_error_line(std::string_view utf8);

// Runs action with the error stream pointed at nothing, for a library that
// writes its own English lines there while the user gets the reason in Chinese.
void with_error_stream_muted(const std::function<void()>& action);

// The line break that text files of this platform use ("\n" or "\r\n").
std::string_view native_line_break();

}  // namespace blankwatch
