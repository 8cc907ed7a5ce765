#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace blankwatch {

namespace {

// The library's escaping is this layout's: quote, backslash, \b \f \n \r \t,
// other control characters as lowercase \u00xx, everything else (UTF-8, the
// slash, DEL) as itself.
void append_string(std::string& out, const std::string& text)
{
    try {
        out += SettingsJson(text).dump();
    } catch (const SettingsJson::type_error&) {
        // Every string read from a file is valid UTF-8; this guards the rest.
        throw SettingsError("设置文件 config.json 无法写出：其中有一个字符串不是有效的 UTF-8 文本");
    }
}

// The layout of Python's repr() of a float: the shortest digits that read
// back to the same double, in plain notation for a decimal exponent in -4..15
// and otherwise as 1e-05 / 1e+16 (sign, at least two exponent digits). A whole
// value keeps ".0". The library's own number output switches to exponents at
// other places (1e15 comes out as 1e+15), so it is not used.
void append_double(std::string& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    if (exponent < -4 || exponent > 15) {
        out += scientific;
        return;
    }
    std::string_view mantissa = scientific.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    const auto integer_length = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integer_length) {
        out += digits;
        out.append(integer_length - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, integer_length);
        out += '.';
        out.append(digits, integer_length);
    }
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

void append_value(std::string& out, const SettingsJson& value, int level, std::string_view line_break);

// A closing bracket stands on its own line at the indentation of the line
// that opened it; an empty container stays on its line.
template <typename AppendEntry>
void append_container(std::string& out, const SettingsJson& container, char open, char close, int level,
                      std::string_view line_break, AppendEntry append_entry)
{
    out += open;
    if (container.empty()) {
        out += close;
        return;
    }
    out += line_break;
    std::size_t index = 0;
    for (auto entry = container.begin(); entry != container.end(); ++entry) {
        append_indent(out, level + 1);
        append_entry(entry);
        if (++index < container.size()) {
            out += ',';
        }
        out += line_break;
    }
    append_indent(out, level);
    out += close;
}

template <typename Integer>
void append_integer(std::string& out, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_value(std::string& out, const SettingsJson& value, int level, std::string_view line_break)
{
    switch (value.type()) {
    case SettingsJson::value_t::null:
        out += "null";
        return;
    case SettingsJson::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case SettingsJson::value_t::number_integer:
        append_integer(out, value.get<std::int64_t>());
        return;
    case SettingsJson::value_t::number_unsigned:
        append_integer(out, value.get<std::uint64_t>());
        return;
    case SettingsJson::value_t::number_float:
        append_double(out, value.get<double>());
        return;
    case SettingsJson::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case SettingsJson::value_t::binary:
        if (is_big_integer(value)) {
            out += big_integer_digits(value);
            return;
        }
        break;
    case SettingsJson::value_t::array:
        append_container(out, value, '[', ']', level, line_break,
                         [&](auto element) { append_value(out, *element, level + 1, line_break); });
        return;
    case SettingsJson::value_t::object:
        append_container(out, value, '{', '}', level, line_break, [&](auto member) {
            append_string(out, member.key());
            out += ": ";
            append_value(out, member.value(), level + 1, line_break);
        });
        return;
    case SettingsJson::value_t::discarded:
        break;
    }
    throw SettingsError("设置文件 config.json 无法写出：其中有一个不属于 JSON 的值");
}

}  // namespace

SettingsJson make_big_integer(std::string_view decimal_digits)
{
    return SettingsJson::binary(std::vector<std::uint8_t>(decimal_digits.begin(), decimal_digits.end()),
                                BIG_INTEGER_SUBTYPE);
}

bool is_big_integer(const SettingsJson& value)
{
    return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == BIG_INTEGER_SUBTYPE;
}

std::string big_integer_digits(const SettingsJson& value)
{
    return is_big_integer(value) ? std::string(value.get_binary().begin(), value.get_binary().end()) : std::string();
}

std::string format_settings(const SettingsJson& settings, std::string_view line_break)
{
    std::string out;
    append_value(out, settings, 0, line_break);
    return out;
}

}  // namespace blankwatch
