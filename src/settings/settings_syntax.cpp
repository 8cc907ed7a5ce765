#include "settings/settings_syntax.h"

#include <algorithm>
#include <array>
#include <utility>

namespace blankwatch::settings_syntax {

namespace {

constexpr int NUMBER_OVERFLOW = 406;

// The library's lexer messages, in its own words (nlohmann/json 3.11). A
// fault missing here, such as the BOM or comment messages that cannot occur
// in a text that has passed our own checks, is reported as a character that
// does not belong where it stands.
constexpr std::array<LibraryCause, 11> CAUSES = {{
    {"invalid literal", Cause::bad_literal},
    {"invalid string: missing closing quote", Cause::missing_quote},
    {"invalid string: control character", Cause::control_character},
    {"invalid string: forbidden character after backslash", Cause::bad_escape},
    {"invalid string: '\\u' must be followed by 4 hex digits", Cause::short_unicode_escape},
    {"invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF", Cause::lone_high_surrogate},
    {"invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF", Cause::lone_low_surrogate},
    {"invalid number; expected digit after '-'", Cause::bad_number},
    {"invalid number; expected digit after '.'", Cause::bad_number},
    {"invalid number; expected '+', '-', or digit after exponent", Cause::bad_number},
    {"invalid number; expected digit after exponent sign", Cause::bad_number},
}};

// What the parser was reading when it stopped, from "while parsing ... - ".
enum class Context { value, end_of_document, object_key, object_colon, object_next, array_next };

Context context_of(std::string_view message)
{
    constexpr std::pair<std::string_view, Context> contexts[] = {
        {"while parsing object key - ", Context::object_key},
        {"while parsing object separator - ", Context::object_colon},
        {"while parsing object - ", Context::object_next},
        {"while parsing array - ", Context::array_next},
    };
    for (const auto& [words, context] : contexts) {
        if (message.find(words) != std::string_view::npos) {
            return context;
        }
    }
    return message.ends_with("; expected end of input") ? Context::end_of_document : Context::value;
}

// The part after "while parsing ... - ": "unexpected ..." or the lexer's message.
std::string_view detail_of(std::string_view message)
{
    const std::size_t dash = message.find(" - ");
    return dash == std::string_view::npos ? std::string_view() : message.substr(dash + 3);
}

const LibraryCause* lexer_cause(std::string_view detail)
{
    if (detail.starts_with("unexpected ")) {
        return nullptr;
    }
    const auto found = std::find_if(CAUSES.begin(), CAUSES.end(),
                                    [&](const LibraryCause& row) { return detail.starts_with(row.library_text); });
    return found == CAUSES.end() ? nullptr : &*found;
}

std::string expected_words(Context context, bool at_end)
{
    switch (context) {
    case Context::object_key:
        return "用双引号括起的键";
    case Context::object_colon:
        return "“:”";
    case Context::object_next:
        return "“,”或“}”";
    case Context::array_next:
        return "“,”或“]”";
    case Context::value:
    case Context::end_of_document:
        break;
    }
    return at_end ? "一个 JSON 值" : "一个 JSON 值（对象、数组、字符串、数字、true、false 或 null）";
}

// The character at offset as the message shows it: printable ASCII and whole
// UTF-8 characters in quotes, anything else by its byte value.
std::string shown_character(std::string_view text, std::size_t offset)
{
    const auto c = static_cast<unsigned char>(text[offset]);
    if (c >= 0x21 && c < 0x7F) {
        return std::string("“") + static_cast<char>(c) + "”";
    }
    if (c >= 0x80) {
        std::size_t end = offset + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
        return "“" + std::string(text.substr(offset, end - offset)) + "”";
    }
    return "控制字符 " + hex_byte(c);
}

ChineseFault misplaced(std::string_view text, std::size_t start, Context context)
{
    if (context == Context::end_of_document) {
        return {start, "JSON 值结束后还有多余的内容"};
    }
    if (start >= text.size()) {
        return {text.size(), "文件意外结束，应为" + expected_words(context, true)};
    }
    return {start, "此处是" + shown_character(text, start) + "，应为" + expected_words(context, false)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_high_surrogate_escape(std::string_view text, std::size_t at)
{
    return at + 6 <= text.size() && text[at] == '\\' && text[at + 1] == 'u' && (text[at + 2] | 0x20) == 'd' &&
           std::string_view("89abAB").find(text[at + 3]) != std::string_view::npos && is_hex(text[at + 4]) &&
           is_hex(text[at + 5]);
}

// The lexer stops 1, 2 or 6 bytes after the high surrogate's \uXXXX, as far
// as it got into the escape that should have followed.
std::size_t high_surrogate_start(std::string_view text, std::size_t read_end)
{
    for (const std::size_t back : {12, 8, 7}) {
        if (read_end >= back && is_high_surrogate_escape(text, read_end - back)) {
            return read_end - back;
        }
    }
    return read_end >= 7 ? read_end - 7 : 0;
}

ChineseFault lexer_fault(std::string_view text, const LibraryFault& fault, std::size_t start, Cause cause)
{
    const bool at_end = fault.read_end > text.size();
    const std::size_t last = std::min(fault.read_end, text.size() + 1) - 1;  // the byte that stopped the lexer
    switch (cause) {
    case Cause::bad_literal: {
        constexpr std::pair<char, const char*> words[] = {{'t', "true"}, {'f', "false"}, {'n', "null"}};
        for (const auto& [first, word] : words) {
            if (start < text.size() && text[start] == first) {
                return {start, std::string("无法识别的值，应为 ") + word + " 或其他 JSON 值"};
            }
        }
        return misplaced(text, start, Context::value);
    }
    case Cause::missing_quote:
        return {text.size(), "文件意外结束，字符串缺少结尾的双引号"};
    case Cause::control_character:
        return {last, "字符串中有未转义的控制字符 " + hex_byte(static_cast<unsigned char>(text[last]))};
    case Cause::bad_escape:
        if (at_end) {
            return {text.size(), "文件意外结束，字符串中的转义序列不完整"};
        }
        return {last - 1, "字符串中有无效的转义序列"};
    case Cause::short_unicode_escape:
        if (at_end) {
            return {text.size(), "文件意外结束，\\u 后应有四位十六进制数字"};
        }
        return {last, "\\u 后应有四位十六进制数字"};
    case Cause::lone_high_surrogate:
        return {high_surrogate_start(text, fault.read_end), "\\u 转义的高位代理项后缺少低位代理项"};
    case Cause::lone_low_surrogate:
        return {fault.read_end - 6, "\\u 转义是单独的低位代理项，不是有效的字符"};
    case Cause::bad_number:
        return {start, "数字的写法无效"};
    }
    return misplaced(text, start, Context::value);
}

// The library reads a number that overflows a double, integer or not, and
// gives up on it; so does this reader.
std::string overflow_cause(std::string_view number)
{
    const bool integer = number.find_first_of(".eE") == std::string_view::npos;
    if (!integer || number.size() <= 40) {
        return "数字 " + std::string(number) + " 超出了双精度浮点数的范围";
    }
    const std::size_t digits = number.size() - (number.front() == '-' ? 1 : 0);
    return "数字 " + std::string(number.substr(0, 20)) + "…（" + std::to_string(digits) +
           " 位的整数）超出了双精度浮点数的范围";
}

}  // namespace

std::span<const LibraryCause> library_causes() { return CAUSES; }

std::string hex_byte(unsigned char byte)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

ChineseFault describe(std::string_view text, const LibraryFault& fault)
{
    std::size_t start = std::min(fault.token_start, text.size());
    const std::string_view detail = detail_of(fault.message);
    // After a number that ends the text, the last event's end is known only to
    // within a byte; the end of the text has no such doubt.
    if (detail.starts_with("unexpected end of input") && fault.read_end > text.size()) {
        start = text.size();
    }
    if (fault.id == NUMBER_OVERFLOW) {
        return {start, overflow_cause(text.substr(start, std::max(fault.read_end, start) - start))};
    }
    const Context context = context_of(fault.message);
    // "01" reads as the number 0 followed by a second number, refused or
    // malformed; only a leading zero ends a number right before a digit.
    if (start > 0 && start < text.size() && is_digit(text[start]) && is_digit(text[start - 1])) {
        const std::size_t zero = start - 1;
        return {zero > 0 && text[zero - 1] == '-' ? zero - 1 : zero, "数字不能以 0 开头后接其他数字"};
    }
    const LibraryCause* cause = lexer_cause(detail);
    const bool reads_value =
        context == Context::value || (context == Context::object_key && start < text.size() && text[start] == '"');
    if (cause != nullptr && reads_value) {
        return lexer_fault(text, fault, start, cause->cause);
    }
    return misplaced(text, start, context);
}

}  // namespace blankwatch::settings_syntax
