// The reader of config.json. It is its own parser rather than the JSON
// library's because the file must come back exactly: integers of any length
// stay integers, and every fault gets a Chinese message with line and column.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/settings.h"

namespace blankwatch {

namespace {

constexpr int MAX_NESTING = 512;

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;  // in characters, not bytes
};

// Counts characters by their first byte, so the prefix must be valid UTF-8.
TextPosition position_of(std::string_view text, std::size_t offset)
{
    TextPosition position;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

std::string where(std::string_view text, std::size_t offset)
{
    const TextPosition position = position_of(text, offset);
    return "第 " + std::to_string(position.line) + " 行第 " + std::to_string(position.column) + " 列";
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF), or npos.
std::size_t first_invalid_utf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t size = text.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    auto continuation = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return k < size && at(k) >= low && at(k) <= high;
    };
    while (i < size) {
        const unsigned char lead = at(i);
        std::size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = continuation(i + 1) ? 2 : 0;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            length = continuation(i + 1, low, high) && continuation(i + 2) ? 3 : 0;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            length = continuation(i + 1, low, high) && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
        }
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

std::string hex_byte(unsigned char byte)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

void append_utf8(std::string& out, std::uint32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decides whether a number that std::from_chars could not hold was too large
// or too small: the decimal exponent of its first significant digit.
bool magnitude_underflows(std::string_view number)
{
    std::size_t i = number.front() == '-' ? 1 : 0;
    std::int64_t leading = 0;  // exponent of the first significant digit, before the e part
    bool seen_significant = false;
    std::int64_t integer_digits = 0;
    for (; i < number.size() && is_digit(number[i]); ++i) {
        if (seen_significant || number[i] != '0') {
            seen_significant = true;
            ++integer_digits;
        }
    }
    if (seen_significant) {
        leading = integer_digits - 1;
    } else if (i < number.size() && number[i] == '.') {
        std::int64_t zeros = 0;
        for (++i; i < number.size() && number[i] == '0'; ++i) {
            ++zeros;
        }
        leading = -zeros - 1;
    }
    while (i < number.size() && number[i] != 'e' && number[i] != 'E') {
        ++i;
    }
    std::int64_t exponent = 0;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (number[i] == '+' || number[i] == '-') {
            negative = number[i] == '-';
            ++i;
        }
        for (; i < number.size(); ++i) {
            if (exponent < 1'000'000'000) {
                exponent = exponent * 10 + (number[i] - '0');
            }
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return leading + exponent < 0;
}

class Parser {
public:
    Parser(std::string_view text, std::string_view file) : text_(text), file_(file) {}

    SettingsJson parse_document()
    {
        skip_whitespace();
        if (pos_ == text_.size()) {
            fail_at(pos_, "文件中没有任何内容，应为一个 JSON 对象");
        }
        SettingsJson value = parse_value(0);
        skip_whitespace();
        if (pos_ != text_.size()) {
            fail_at(pos_, "JSON 值结束后还有多余的内容");
        }
        return value;
    }

private:
    [[noreturn]] void fail_at(std::size_t offset, const std::string& cause) const
    {
        throw SettingsError("设置文件 " + std::string(file_) + " 不是有效的 JSON：" + where(text_, offset) + "，" + cause);
    }

    [[noreturn]] void fail_unexpected(const std::string& expected) const
    {
        if (pos_ == text_.size()) {
            fail_at(pos_, "文件意外结束，应为" + expected);
        }
        const unsigned char c = static_cast<unsigned char>(text_[pos_]);
        std::string seen;
        if (c >= 0x21 && c < 0x7F) {
            seen = std::string("“") + static_cast<char>(c) + "”";
        } else if (c >= 0x80) {
            std::size_t end = pos_ + 1;
            while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) {
                ++end;
            }
            seen = "“" + std::string(text_.substr(pos_, end - pos_)) + "”";
        } else {
            seen = "控制字符 " + hex_byte(c);
        }
        fail_at(pos_, "此处是" + seen + "，应为" + expected);
    }

    void skip_whitespace()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    bool at_char(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    SettingsJson parse_value(int depth)
    {
        if (pos_ == text_.size()) {
            fail_unexpected("一个 JSON 值");
        }
        switch (text_[pos_]) {
        case '{':
            return parse_object(depth + 1);
        case '[':
            return parse_array(depth + 1);
        case '"':
            return SettingsJson(parse_string());
        case 't':
            return parse_literal("true", SettingsJson(true));
        case 'f':
            return parse_literal("false", SettingsJson(false));
        case 'n':
            return parse_literal("null", SettingsJson(nullptr));
        default:
            if (text_[pos_] == '-' || is_digit(text_[pos_])) {
                return parse_number();
            }
            fail_unexpected("一个 JSON 值（对象、数组、字符串、数字、true、false 或 null）");
        }
    }

    SettingsJson parse_literal(std::string_view word, SettingsJson value)
    {
        if (text_.substr(pos_, word.size()) != word) {
            fail_at(pos_, "无法识别的值，应为 " + std::string(word) + " 或其他 JSON 值");
        }
        pos_ += word.size();
        return value;
    }

    void check_depth(int depth) const
    {
        if (depth > MAX_NESTING) {
            fail_at(pos_, "数组和对象的嵌套超过 " + std::to_string(MAX_NESTING) + " 层");
        }
    }

    SettingsJson parse_object(int depth)
    {
        check_depth(depth);
        ++pos_;
        SettingsJson object = SettingsJson::object();
        skip_whitespace();
        if (at_char('}')) {
            ++pos_;
            return object;
        }
        while (true) {
            skip_whitespace();
            if (!at_char('"')) {
                fail_unexpected("用双引号括起的键");
            }
            std::string key = parse_string();
            skip_whitespace();
            if (!at_char(':')) {
                fail_unexpected("“:”");
            }
            ++pos_;
            skip_whitespace();
            object[key] = parse_value(depth);
            skip_whitespace();
            if (at_char(',')) {
                ++pos_;
                continue;
            }
            if (at_char('}')) {
                ++pos_;
                return object;
            }
            fail_unexpected("“,”或“}”");
        }
    }

    SettingsJson parse_array(int depth)
    {
        check_depth(depth);
        ++pos_;
        SettingsJson array = SettingsJson::array();
        skip_whitespace();
        if (at_char(']')) {
            ++pos_;
            return array;
        }
        while (true) {
            skip_whitespace();
            array.push_back(parse_value(depth));
            skip_whitespace();
            if (at_char(',')) {
                ++pos_;
                continue;
            }
            if (at_char(']')) {
                ++pos_;
                return array;
            }
            fail_unexpected("“,”或“]”");
        }
    }

    std::uint32_t parse_hex4()
    {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            if (pos_ == text_.size()) {
                fail_at(pos_, "文件意外结束，\\u 后应有四位十六进制数字");
            }
            const char c = text_[pos_];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                fail_at(pos_, "\\u 后应有四位十六进制数字");
            }
            value = value * 16 + digit;
            ++pos_;
        }
        return value;
    }

    std::string parse_string()
    {
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (pos_ == text_.size()) {
                fail_at(pos_, "文件意外结束，字符串缺少结尾的双引号");
            }
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                fail_at(pos_, "字符串中有未转义的控制字符 " + hex_byte(static_cast<unsigned char>(c)));
            }
            if (c != '\\') {
                out += c;  // the text is already known to be valid UTF-8
                ++pos_;
                continue;
            }
            const std::size_t escape_start = pos_;
            ++pos_;
            if (pos_ == text_.size()) {
                fail_at(pos_, "文件意外结束，字符串中的转义序列不完整");
            }
            const char kind = text_[pos_++];
            switch (kind) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = parse_hex4();
                if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail_at(escape_start, "\\u 转义是单独的低位代理项，不是有效的字符");
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") {
                        fail_at(escape_start, "\\u 转义的高位代理项后缺少低位代理项");
                    }
                    pos_ += 2;
                    const std::uint32_t low = parse_hex4();
                    if (low < 0xDC00 || low > 0xDFFF) {
                        fail_at(escape_start, "\\u 转义的高位代理项后缺少低位代理项");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, code);
                break;
            }
            default:
                fail_at(escape_start, "字符串中有无效的转义序列");
            }
        }
    }

    SettingsJson parse_number()
    {
        const std::size_t start = pos_;
        auto invalid = [&] { fail_at(start, "数字的写法无效"); };
        if (at_char('-')) {
            ++pos_;
        }
        if (at_char('0')) {
            ++pos_;
            if (pos_ < text_.size() && is_digit(text_[pos_])) {
                fail_at(start, "数字不能以 0 开头后接其他数字");
            }
        } else if (pos_ < text_.size() && is_digit(text_[pos_])) {
            while (pos_ < text_.size() && is_digit(text_[pos_])) {
                ++pos_;
            }
        } else {
            invalid();
        }
        bool integer = true;
        if (at_char('.')) {
            integer = false;
            ++pos_;
            if (!(pos_ < text_.size() && is_digit(text_[pos_]))) {
                invalid();
            }
            while (pos_ < text_.size() && is_digit(text_[pos_])) {
                ++pos_;
            }
        }
        if (at_char('e') || at_char('E')) {
            integer = false;
            ++pos_;
            if (at_char('+') || at_char('-')) {
                ++pos_;
            }
            if (!(pos_ < text_.size() && is_digit(text_[pos_]))) {
                invalid();
            }
            while (pos_ < text_.size() && is_digit(text_[pos_])) {
                ++pos_;
            }
        }
        const std::string_view number = text_.substr(start, pos_ - start);
        const char* first = number.data();
        const char* last = number.data() + number.size();
        if (integer) {
            if (number.front() == '-') {
                std::int64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                if (result.ec == std::errc() && result.ptr == last) {
                    return SettingsJson(value);
                }
            } else {
                std::uint64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                if (result.ec == std::errc() && result.ptr == last) {
                    return SettingsJson(value);
                }
            }
            return make_big_integer(number);
        }
        double value = 0.0;
        const auto result = std::from_chars(first, last, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            if (!magnitude_underflows(number)) {
                fail_at(start, "数字 " + std::string(number) + " 超出了双精度浮点数的范围");
            }
            // Too small to represent: it reads as zero of its sign, as strtod does.
            return SettingsJson(number.front() == '-' ? -0.0 : 0.0);
        }
        if (result.ec != std::errc() || result.ptr != last) {
            invalid();
        }
        return SettingsJson(value);
    }

    std::string_view text_;
    std::string_view file_;
    std::size_t pos_ = 0;
};

}  // namespace

SettingsJson make_big_integer(std::string_view decimal_digits)
{
    return SettingsJson::binary(std::vector<std::uint8_t>(decimal_digits.begin(), decimal_digits.end()),
                                BIG_INTEGER_SUBTYPE);
}

bool is_big_integer(const SettingsJson& value)
{
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == BIG_INTEGER_SUBTYPE;
}

std::string big_integer_digits(const SettingsJson& value)
{
    if (!is_big_integer(value)) {
        return {};
    }
    const auto& bytes = value.get_binary();
    return std::string(bytes.begin(), bytes.end());
}

SettingsJson parse_settings_text(std::string_view bytes, std::string_view file_name)
{
    const std::string file(file_name);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        throw SettingsError("设置文件 " + file + " 以字节顺序标记（BOM）开头：请把它另存为不带 BOM 的 UTF-8 文本");
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        throw SettingsError("设置文件 " + file +
                            " 以 UTF-16 的字节顺序标记（BOM）开头，不是 UTF-8 文本：请把它另存为不带 BOM 的 UTF-8 文本");
    }
    const std::size_t bad = first_invalid_utf8(bytes);
    if (bad != std::string_view::npos) {
        throw SettingsError("设置文件 " + file + " 不是有效的 UTF-8 文本：" + where(bytes, bad) + "（第 " +
                            std::to_string(bad + 1) + " 个字节）的字节 " +
                            hex_byte(static_cast<unsigned char>(bytes[bad])) + " 无效");
    }
    return Parser(bytes, file_name).parse_document();
}

}  // namespace blankwatch
