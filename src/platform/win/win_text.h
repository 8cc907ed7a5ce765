#pragma once

#include <string>
#include <string_view>

namespace blankwatch {

// UTF-8 to UTF-16 for the wide Windows API; invalid bytes become U+FFFD.
std::wstring utf8_to_utf16(std::string_view utf8);
// UTF-16 from the Windows API back to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::wstring_view utf16);

// "（Windows 错误 5：拒绝访问。）": the code and the system's own description of it.
std::string describe_windows_error(unsigned long code);

}  // namespace blankwatch
