#include <cstdio>
#include <string>

#include "platform/file_open.h"
#include "platform/win/win_text.h"

namespace blankwatch {

std::FILE* open_file_utf8(const char* utf8_path, const char* mode)
{
    const std::wstring path = utf8_to_utf16(utf8_path);
    const std::wstring wide_mode = utf8_to_utf16(mode);
    return _wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace blankwatch
