// The reader of the settings file. Our own checks refuse a byte-order mark and
// invalid UTF-8; the JSON library's SAX parser then feeds a builder that keeps
// what a rewrite must give back exactly (member order, integers of any length
// within a double's range). A fault is named in Chinese, never in the library's
// English, from the bytes where it stopped and the tokens it would take there.

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/settings.h"

namespace blankwatch {

namespace {

constexpr int MAX_NESTING = 512;
constexpr int NUMBER_OVERFLOW = 406;  // the library's exception id for a number beyond a double
constexpr std::size_t npos = std::string_view::npos;
// The bytes of numbers and of true, false and null: a run of them is one word.
constexpr std::string_view WORD = "+-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string hex_byte(unsigned char byte)
{
    constexpr const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

std::string in_quotes(std::string_view text)
{
    return "“" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "…" : "") + "”";
}

// Counts characters by their first byte, so the text must be valid UTF-8.
std::string where(std::string_view text, std::size_t offset)
{
    const std::string_view before = text.substr(0, offset);
    const std::string_view line = before.substr(before.rfind('\n') + 1);  // npos + 1 is 0
    const auto column = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return "第 " + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) + " 行第 " +
           std::to_string(column + 1) + " 列";
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence, or
// npos. The library checks only inside strings; a stray byte elsewhere is ours.
std::size_t first_invalid_utf8(std::string_view text)
{
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        const auto lead = static_cast<unsigned char>(text[i]);
        length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            length = byte >= (k == 1 ? low : 0x80) && byte <= (k == 1 ? high : 0xBF) ? length : 0;
        }
        if (length == 0) {
            return i;
        }
    }
    return npos;
}

// Follows strings and nesting up to a byte, all before which the library accepted: gives
// the quote of the string being read there and the first container beyond the limit, or npos.
std::pair<std::size_t, std::size_t> scan(std::string_view text, std::size_t end)
{
    std::size_t quote = npos;
    std::size_t too_deep_at = npos;
    int depth = 0;
    for (std::size_t i = 0; i < end && too_deep_at == npos; ++i) {
        const char c = text[i];
        if (quote == npos) {
            quote = c == '"' ? i : npos;
            depth += c == '[' || c == '{' ? 1 : c == ']' || c == '}' ? -1 : 0;
            too_deep_at = depth > MAX_NESTING ? i : npos;
        } else if (c == '\\') {
            ++i;  // the escaped byte cannot end the string
        } else if (c == '"') {
            quote = npos;
        }
    }
    return {quote, too_deep_at};
}

// The offsets of the opening quotes of an object's keys, in the order they
// come; the text must be valid JSON. A string is a key when a colon follows it.
std::vector<std::size_t> key_offsets(std::string_view text)
{
    std::vector<std::size_t> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') {
            continue;
        }
        const std::size_t quote = i;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            i += text[i] == '\\' ? 1 : 0;
        }
        const std::size_t next = text.find_first_not_of(" \t\r\n", i + 1);
        if (next != npos && text[next] == ':') {
            keys.push_back(quote);
        }
    }
    return keys;
}

// Builds the value from the parser's events, and notes the first key that an
// object holds twice (it keeps the last value, in the place of the first).
struct DocumentBuilder {
    using json = SettingsJson;

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t& digits)
    {
        // An integer too long for 64 bits arrives here with its digits intact.
        return digits.find_first_not_of("-0123456789") == npos ? add(make_big_integer(digits)) : add(value);
    }
    bool string(json::string_t& value) { return add(std::move(value)); }
    bool binary(json::binary_t& /*value*/) { return false; }  // JSON text holds none
    bool start_object(std::size_t /*size*/) { return open(json::object()); }
    bool start_array(std::size_t /*size*/) { return open(json::array()); }
    bool key(json::string_t& name)
    {
        const std::size_t ordinal = keys_read_++;
        if (!open_.empty() && open_.back()->is_object()) {
            const auto [first, fresh] = object_keys_.back().emplace(name, ordinal);
            if (!fresh && !duplicate) {
                duplicate = Duplicate{name, first->second, ordinal};
            }
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t read, const std::string& /*last_token*/, const json::exception& error)
    {
        position = read;
        id = error.id;
        return false;
    }

    // Puts a value where the next one goes; a container it opens is the innermost until closed.
    bool add(json value, bool opens = false)
    {
        json& slot = open_.empty()               ? document
                     : open_.back()->is_array() ? open_.back()->emplace_back()
                                                 : (*open_.back())[key_];
        slot = std::move(value);
        if (opens) {
            open_.push_back(&slot);
            object_keys_.emplace_back();
        }
        return true;
    }
    // Beyond the limit the parser stops without an id; scan() finds the place.
    bool open(json empty) { return open_.size() < MAX_NESTING && add(std::move(empty), true); }
    bool close()
    {
        open_.pop_back();
        object_keys_.pop_back();
        return true;
    }

    // A key met twice in one object, with the ordinals (among all keys of the
    // text) of both places.
    struct Duplicate {
        std::string name;
        std::size_t first = 0;
        std::size_t second = 0;
    };

    json document;
    std::optional<Duplicate> duplicate;
    std::size_t position = 0;  // bytes the library had read when it stopped, the refused one included
    int id = 0;

private:
    std::vector<json*> open_;  // the containers not yet closed, innermost last
    std::vector<std::map<std::string, std::size_t>> object_keys_;  // of each open container: key, ordinal
    std::size_t keys_read_ = 0;
    std::string key_;
};

// What the library would take where the refused token begins: the tokens it takes after
// the text before that place (a space apart; a key is tried with the colon only it takes).
std::string expected_at(std::string_view text, std::size_t at)
{
    const std::pair<std::string_view, std::string_view> tokens[] = {
        {" 0", "一个 JSON 值"}, {" \"\":0", "用双引号括起的键"}, {" :", "“:”"}, {" ,", "“,”"}, {" ]", "“]”"}, {" }", "“}”"}};
    std::string expected;
    for (const auto& [token, name] : tokens) {
        const std::string attempt = std::string(text.substr(0, at)).append(token);
        DocumentBuilder probe;
        if (SettingsJson::sax_parse(attempt, &probe) || probe.position > attempt.size()) {
            expected.append(expected.empty() ? "" : "或").append(name);
        }
    }
    return expected;
}

// A row of the table of causes: whether it applies, the place and the cause.
struct Fault {
    bool applies;
    std::size_t at;
    std::string cause;
};

// Names the fault where the parser stopped, from the bytes there: the refused
// token is a string (from its quote), a word (a run of WORD bytes) or one character.
Fault describe(std::string_view text, const DocumentBuilder& builder)
{
    // A position of 0 wraps to the end. The library takes a NUL outside a string for the end of the text.
    std::size_t p = std::min({builder.position - 1, text.find('\0'), text.size()});
    while (p > 0 && p < text.size() && (text[p] & 0xC0) == 0x80) {
        --p;  // a leading 0xEF is refused as a byte-order mark at its next byte
    }
    const auto c = static_cast<unsigned char>(p < text.size() ? text[p] : '\0');
    const auto [quote, too_deep_at] = scan(text, p);
    const bool bad_string = quote != npos && !SettingsJson::accept(text.substr(quote, p + 1 - quote));
    // Past a control character or the end, a string's fault lies in the escape its last backslash begins.
    const std::size_t e = text.rfind('\\', p - 1);
    const bool bad_escape = p == e + 1 && std::string_view("\"\\/bfnrtu").find(static_cast<char>(c)) == npos;
    const bool short_hex = p > e + 1 && p <= e + 5 && !std::isxdigit(c);

    const std::size_t start = text.substr(0, p).find_last_not_of(WORD) + 1;  // npos + 1 is 0
    const std::size_t end = std::min(text.find_first_not_of(WORD, p), text.size());
    const std::string word(text.substr(start, end - start));
    const bool valid_word = SettingsJson::accept(word);  // not for a number beyond a double
    const bool bad_word = quote == npos && !word.empty() && !valid_word;
    const std::size_t sign = word.starts_with('-') ? 1 : 0;
    const bool leading_zero = word.size() > sign + 1 && word[sign] == '0' && std::isdigit(word[sign + 1]);
    // A long number beyond a double is cut short; an integer tells its length.
    const std::string beyond = word.size() <= 40 ? word + " "
                               : word.find_first_of(".eE") != npos ? word.substr(0, 40) + "… "
                               : word.substr(0, 20) + "…（" + std::to_string(word.size() - sign) + " 位的整数）";

    // The token the parser refused begins at `at`; a valid word that ends before p was taken.
    const std::size_t at = quote != npos ? quote : end > p || !valid_word ? start : p;
    const std::string expected = expected_at(text, at);  // nothing once the whole value has been read
    // Neither a string nor a word: the token is the character at p (the text is valid UTF-8).
    const std::size_t length = 1 + (c >= 0xC0) + (c >= 0xE0) + (c >= 0xF0);
    const std::string shown = quote != npos          ? "一个字符串"
                              : end > p               ? in_quotes(word)
                              : c < 0x20 || c == 0x7F ? "控制字符 " + hex_byte(c)
                                                      : in_quotes(text.substr(p, length));

    // The first that applies names the fault.
    const Fault faults[] = {
        {too_deep_at != npos, too_deep_at, "数组和对象的嵌套超过 " + std::to_string(MAX_NESTING) + " 层"},
        {expected.empty(), at, "JSON 值结束后还有多余的内容"},
        {bad_string && p == text.size(), p, "文件意外结束，字符串缺少结尾的双引号"},
        {bad_string && c < 0x20, p, "字符串中有未转义的控制字符 " + hex_byte(c)},
        {bad_string && bad_escape, e, "字符串中有无效的转义序列"},
        {bad_string && short_hex, e, "\\u 后应有四位十六进制数字"},
        {bad_string, e, "\\u 转义的代理项不成对：高位代理项后应紧接低位代理项"},
        {bad_word && builder.id == NUMBER_OVERFLOW, start, "数字 " + beyond + "超出了双精度浮点数的范围"},
        {bad_word && std::isalpha(word[0]), start,
         "无法识别的值“" + word.substr(0, 20) + "”，应为 true、false、null、数字或带双引号的字符串"},
        {bad_word && leading_zero, start, "数字不能以 0 开头后接其他数字"},
        {bad_word, start, "数字" + in_quotes(word) + "的写法无效"},
        {text.find_first_not_of(" \t\r\n") == npos, at, "文件中没有任何内容，应为一个 JSON 对象"},
        {at == text.size(), at, "文件意外结束，应为" + expected},
        {true, at, "此处是" + shown + "，应为" + expected},
    };
    return *std::find_if(std::begin(faults), std::end(faults), [](const Fault& fault) { return fault.applies; });
}

}  // namespace

SettingsJson parse_settings_text(std::string_view text, std::string_view file_name)
{
    const std::string file = "设置文件 " + std::string(file_name) + " ";
    // Notepad writes a BOM when "带有 BOM 的 UTF-8" (its default in Windows 10 1809) or a UTF-16 encoding is chosen.
    const std::string save_again = "：请把它另存为不带 BOM 的 UTF-8 文本。在记事本中：点“文件”→“另存为”，"
                                   "在“编码”中选“UTF-8”（不要选“带有 BOM 的 UTF-8”），再点“保存”";
    if (text.starts_with("\xEF\xBB\xBF")) {
        throw SettingsError(file + "以字节顺序标记（BOM）开头" + save_again);
    }
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        throw SettingsError(file + "以 UTF-16 的字节顺序标记（BOM）开头，不是 UTF-8 文本" + save_again);
    }
    if (const std::size_t bad = first_invalid_utf8(text); bad != npos) {
        throw SettingsError(file + "不是有效的 UTF-8 文本：" + where(text, bad) + "（第 " + std::to_string(bad + 1) +
                            " 个字节）的字节 " + hex_byte(static_cast<unsigned char>(text[bad])) + " 无效");
    }
    DocumentBuilder builder;
    // What follows a NUL outside a string the library does not read: it is refused here.
    if (!SettingsJson::sax_parse(text.begin(), text.end(), &builder) || text.find('\0') != npos) {
        const Fault fault = describe(text, builder);
        throw SettingsError(file + "不是有效的 JSON：" + where(text, fault.at) + "，" + fault.cause);
    }
    // Which of the two values was meant, only the one who wrote them knows.
    if (const auto& duplicate = builder.duplicate) {
        const std::vector<std::size_t> keys = key_offsets(text);
        const auto place_of = [&](std::size_t ordinal) {
            return where(text, ordinal < keys.size() ? keys[ordinal] : 0);
        };
        throw SettingsError(file + "中的键 " + shown_text(duplicate->name) + " 写了两次（" +
                            place_of(duplicate->first) + "和" + place_of(duplicate->second) +
                            "）：一个键只能有一个值，请删去不要的那一个");
    }
    return std::move(builder.document);
}

}  // namespace blankwatch
