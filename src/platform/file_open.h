#pragma once

#include <cstdio>

namespace blankwatch {

// std::fopen for a file named in UTF-8, whatever the system's own code page
// (Windows opens narrow names in the ANSI code page, which can't spell every
// user's folder). Sets errno on failure, as std::fopen does.
std::FILE* open_file_utf8(const char* utf8_path, const char* mode);

}  // namespace blankwatch
