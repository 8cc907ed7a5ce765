#include "platform/instance_key_text.h"

namespace blankwatch {

std::string instance_key_part(std::string_view text)
{
    constexpr char hex[] = "0123456789ABCDEF";
    std::string part;
    for (const char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        if (kept) {
            part += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            part += '_';
            part += hex[byte >> 4];
            part += hex[byte & 0xf];
        }
    }
    return part;
}

}  // namespace blankwatch
