#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "settings/settings.h"

namespace blankwatch {

namespace {

// The code point that starts at text[i] and its length in bytes; a stray byte
// stands for itself.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 || i + length > text.size()) {
        return {lead, 1};
    }
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    return {value, length};
}

// Characters a message must not carry as themselves: they end it early (NUL),
// break it, or turn the text around it (the direction marks and overrides).
bool needs_escape(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

std::string escape_of(std::uint32_t c)
{
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    constexpr const char* digits = "0123456789abcdef";
    std::string escape = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        escape += digits[(c >> shift) & 0xF];
    }
    return escape;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_characters)
{
    std::string shown = "\"";
    std::size_t characters = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; i < text.size(); ++total) {
        const auto [c, length] = code_point_at(text, i);
        if (characters < max_characters) {
            if (needs_escape(c)) {
                shown += escape_of(c);
            } else if (c == '"' || c == '\\') {
                shown += '\\';
                shown += static_cast<char>(c);
            } else {
                shown.append(text.substr(i, length));
            }
            ++characters;
        }
        i += length;
    }
    shown += '"';
    if (total > max_characters) {
        shown += "…（共 " + std::to_string(total) + " 个字符，只显示前 " + std::to_string(max_characters) + " 个）";
    }
    return shown;
}

}  // namespace blankwatch
