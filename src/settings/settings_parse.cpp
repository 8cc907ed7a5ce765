// The reader of the settings file: the JSON library's SAX parser feeds a
// builder that keeps what the file must give back exactly (member order,
// integers of any length that fit a double's range), and the library's
// faults become Chinese messages with line and column.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_syntax.h"

namespace blankwatch {

namespace {

constexpr int MAX_NESTING = 512;

// Counts characters by their first byte, so the prefix must be valid UTF-8.
std::string where(std::string_view text, std::size_t offset)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence
// (no overlong forms, no surrogates, nothing above U+10FFFF), or npos. The
// library checks only inside strings; a stray byte elsewhere is ours to name.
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

std::size_t skip_whitespace(std::string_view text, std::size_t offset)
{
    while (offset < text.size() && std::string_view(" \t\n\r").find(text[offset]) != std::string_view::npos) {
        ++offset;
    }
    return offset;
}

// Hands the text to the library's lexer one byte at a time and remembers how
// far it has read: SAX events carry no position, so a fault's token is found
// from where the last event's token ended.
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

    reference operator*() const { return *at_; }
    TrackingIterator& operator++()
    {
        *furthest_ = ++at_;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** furthest_;
};

// Builds the value from the parser's events. Duplicate keys: the last value
// wins, in the place of the first.
class DocumentBuilder {
public:
    using json = SettingsJson;

    DocumentBuilder(std::string_view text, const char* const& furthest) : text_(text), furthest_(furthest) {}

    bool null() { return add(nullptr, false); }
    bool boolean(bool value) { return add(value, false); }
    bool number_integer(json::number_integer_t value) { return add(value, true); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value, true); }
    bool number_float(json::number_float_t value, const json::string_t& digits)
    {
        // An integer too long for 64 bits arrives here with its digits intact.
        if (digits.find_first_not_of("-0123456789") == std::string::npos) {
            return add(make_big_integer(digits), true);
        }
        return add(value, true);
    }
    bool string(json::string_t& value) { return add(std::move(value), false); }
    bool binary(json::binary_t& /*value*/) { return false; }  // JSON text holds none

    bool start_object(std::size_t /*size*/) { return open(json::object()); }
    bool start_array(std::size_t /*size*/) { return open(json::array()); }
    bool key(json::string_t& name)
    {
        key_ = std::move(name);
        mark_end(false);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& /*last_token*/, const json::exception& error)
    {
        std::size_t start = skip_whitespace(text_, resume_);
        // A ':' or ',' between the last event and the refused token is read without an event.
        if (start < text_.size() && (text_[start] == ',' || text_[start] == ':') && position > start + 1) {
            start = skip_whitespace(text_, start + 1);
        }
        fault_ = settings_syntax::LibraryFault{start, position, error.id, error.what()};
        return false;
    }

    json& document() { return document_; }
    const std::optional<settings_syntax::LibraryFault>& fault() const { return fault_; }
    // Where the container that went too deep opens, when that stopped the parse.
    const std::optional<std::size_t>& too_deep_at() const { return too_deep_at_; }

private:
    // A number's end is known only once the lexer has read the byte after it.
    void mark_end(bool number) { resume_ = static_cast<std::size_t>(furthest_ - text_.data()) - (number ? 1 : 0); }

    json* place(json value)
    {
        if (open_.empty()) {
            document_ = std::move(value);
            return &document_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        json& member = container[key_];
        member = std::move(value);
        return &member;
    }

    bool add(json value, bool number)
    {
        place(std::move(value));
        mark_end(number);
        return true;
    }

    bool open(json empty)
    {
        mark_end(false);
        if (open_.size() >= MAX_NESTING) {
            too_deep_at_ = resume_ - 1;
            return false;
        }
        open_.push_back(place(std::move(empty)));
        return true;
    }

    bool close()
    {
        open_.pop_back();
        mark_end(false);
        return true;
    }

    std::string_view text_;
    const char* const& furthest_;
    json document_;
    std::vector<json*> open_;  // the containers not yet closed, innermost last
    std::string key_;
    std::size_t resume_ = 0;  // end of the last token that raised an event
    std::optional<settings_syntax::LibraryFault> fault_;
    std::optional<std::size_t> too_deep_at_;
};

class TextReader {
public:
    TextReader(std::string_view text, std::string_view file) : text_(text), file_(file) {}

    [[noreturn]] void fail(const std::string& problem) const
    {
        throw SettingsError("设置文件 " + file_ + " " + problem);
    }

    [[noreturn]] void fail_json(std::size_t offset, const std::string& cause) const
    {
        fail("不是有效的 JSON：" + where(text_, offset) + "，" + cause);
    }

    void check_encoding() const
    {
        if (text_.starts_with("\xEF\xBB\xBF")) {
            fail("以字节顺序标记（BOM）开头：请把它另存为不带 BOM 的 UTF-8 文本");
        }
        if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF")) {
            fail("以 UTF-16 的字节顺序标记（BOM）开头，不是 UTF-8 文本：请把它另存为不带 BOM 的 UTF-8 文本");
        }
        const std::size_t bad = first_invalid_utf8(text_);
        if (bad != std::string_view::npos) {
            fail("不是有效的 UTF-8 文本：" + where(text_, bad) + "（第 " + std::to_string(bad + 1) + " 个字节）的字节 " +
                 settings_syntax::hex_byte(static_cast<unsigned char>(text_[bad])) + " 无效");
        }
    }

    SettingsJson parse() const
    {
        if (skip_whitespace(text_, 0) == text_.size()) {
            fail_json(text_.size(), "文件中没有任何内容，应为一个 JSON 对象");
        }
        const char* furthest = text_.data();
        DocumentBuilder builder(text_, furthest);
        const TrackingIterator first(text_.data(), &furthest);
        const TrackingIterator last(text_.data() + text_.size(), &furthest);
        if (!SettingsJson::sax_parse(first, last, &builder)) {
            if (builder.too_deep_at()) {
                fail_json(*builder.too_deep_at(), "数组和对象的嵌套超过 " + std::to_string(MAX_NESTING) + " 层");
            }
            const auto fault = settings_syntax::describe(text_, builder.fault().value());
            fail_json(fault.offset, fault.cause);
        }
        // The library takes a NUL byte outside a string for the end of the text.
        const std::size_t nul = text_.find('\0');
        if (nul != std::string_view::npos) {
            fail_json(nul, "JSON 值结束后还有多余的内容");
        }
        return std::move(builder.document());
    }

private:
    std::string_view text_;
    std::string file_;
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
    const TextReader reader(bytes, file_name);
    reader.check_encoding();
    return reader.parse();
}

}  // namespace blankwatch
