#include "platform/file_open.h"

namespace blankwatch {

std::FILE* open_file_utf8(const char* utf8_path, const char* mode) { return std::fopen(utf8_path, mode); }

}  // namespace blankwatch
