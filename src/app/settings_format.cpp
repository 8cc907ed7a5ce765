#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace blankwatch {

namespace {

void append_string(std::string& out, std::string_view text)
{
    constexpr const char* hex = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[static_cast<unsigned char>(c) >> 4];
                out += hex[static_cast<unsigned char>(c) & 0x0F];
            } else {
                out += c;  // UTF-8 and the slash go out as they are
            }
        }
    }
    out += '"';
}

// Shortest digits that read back to the same double; plain notation for a
// decimal exponent in -4..15, else d.ddde±XX. A whole value keeps ".0".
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

void append_value(std::string& out, const SettingsJson& value, int level, std::string_view line_break)
{
    char buffer[32];
    switch (value.type()) {
    case SettingsJson::value_t::null:
        out += "null";
        return;
    case SettingsJson::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case SettingsJson::value_t::number_integer: {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>());
        out.append(buffer, result.ptr);
        return;
    }
    case SettingsJson::value_t::number_unsigned: {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>());
        out.append(buffer, result.ptr);
        return;
    }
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
    case SettingsJson::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        out += line_break;
        std::size_t index = 0;
        for (const auto& element : value) {
            append_indent(out, level + 1);
            append_value(out, element, level + 1, line_break);
            if (++index < value.size()) {
                out += ',';
            }
            out += line_break;
        }
        append_indent(out, level);
        out += ']';
        return;
    }
    case SettingsJson::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        out += line_break;
        std::size_t index = 0;
        for (auto member = value.begin(); member != value.end(); ++member) {
            append_indent(out, level + 1);
            append_string(out, member.key());
            out += ": ";
            append_value(out, member.value(), level + 1, line_break);
            if (++index < value.size()) {
                out += ',';
            }
            out += line_break;
        }
        append_indent(out, level);
        out += '}';
        return;
    }
    case SettingsJson::value_t::discarded:
        break;
    }
    throw SettingsError("设置文件 config.json 无法写出：其中有一个不属于 JSON 的值");
}

}  // namespace

std::string format_settings(const SettingsJson& settings, std::string_view line_break)
{
    std::string out;
    append_value(out, settings, 0, line_break);
    return out;
}

}  // namespace blankwatch
