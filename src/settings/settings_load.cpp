#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/settings_system_error.h"
#include "platform/process.h"

namespace blankwatch {

namespace {

std::string errno_cause(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有读取这个文件的权限";
#ifdef EISDIR
    case EISDIR:
        return "它是一个文件夹，不是文件";
#endif
    default:
        return system_error_cause(error);
    }
}

[[noreturn]] void fail_read(std::string_view file, bool in_working_dir, int error)
{
    if (error == ENOENT) {
        throw SettingsError("找不到设置文件 " + std::string(file) +
                            (in_working_dir ? "：当前工作目录中没有这个文件" : "：没有这个文件"));
    }
    throw SettingsError("无法读取设置文件 " + std::string(file) + "：" + errno_cause(error));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

const char* kind_name(const SettingsJson& value)
{
    if (value.is_null()) {
        return "null";
    }
    if (value.is_boolean()) {
        return "布尔值";
    }
    if (value.is_string()) {
        return "字符串";
    }
    if (value.is_array()) {
        return "数组";
    }
    if (value.is_object()) {
        return "对象";
    }
    if (value.is_number_float()) {
        return "小数";
    }
    return "整数";
}

// A number as the file wrote it, cut where it would no longer read as one.
std::string shown_number(const SettingsJson& value)
{
    const std::string text = format_settings(value, "\n");
    constexpr std::size_t shown = 40;
    return text.size() <= shown ? text : text.substr(0, shown) + "…（共 " + std::to_string(text.size()) + " 个字符）";
}

bool is_number(const SettingsJson& value) { return value.is_number() || is_big_integer(value); }

double number_value(const SettingsJson& value)
{
    if (is_big_integer(value)) {
        const std::string digits = big_integer_digits(value);
        double result = 0.0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), result);
        if (parsed.ec != std::errc()) {
            return digits.front() == '-' ? -std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::infinity();
        }
        return result;
    }
    return value.get<double>();
}

// Names one key of one file in every message about it.
class KeyReader {
public:
    KeyReader(const SettingsJson& settings, std::string_view file) : settings_(settings), file_(file) {}

    const SettingsJson* find(const char* key) const
    {
        const auto member = settings_.find(key);
        return member == settings_.end() ? nullptr : &*member;
    }

    double required_number(const char* key) const
    {
        const SettingsJson* member = find(key);
        if (member == nullptr) {
            throw SettingsError("设置文件 " + file_ + " 缺少必需的键 \"" + key + "\"");
        }
        return number(key, *member);
    }

    double number(const char* key, const SettingsJson& member) const
    {
        const std::string expected = about(key) + "的值应为一个有限的数字（整数或小数）";
        if (!is_number(member)) {
            throw SettingsError(expected + "，实际是" + kind_name(member));
        }
        const double value = number_value(member);
        if (!std::isfinite(value)) {
            throw SettingsError(expected + "，实际的整数太大，超出了双精度浮点数的范围");
        }
        return value;
    }

    // A whole number of pixels; a fraction such as 16.0 is refused rather than rounded.
    int integer(const char* key, const SettingsJson& member, int low, int high, const std::string& allowed) const
    {
        if (!member.is_number_integer() && !is_big_integer(member)) {
            throw SettingsError(about(key) + "的值应为一个整数，实际是" + kind_name(member));
        }
        // Unsigned beyond int64 would wrap in get<int64_t>(); anything above high is refused first.
        const bool fits = !is_big_integer(member) &&
                          (!member.is_number_unsigned() || member.get<std::uint64_t>() <= static_cast<std::uint64_t>(high));
        const std::int64_t value = fits ? member.get<std::int64_t>() : 0;
        if (!fits || value < low || value > high) {
            out_of_range(key, member, allowed);
        }
        return static_cast<int>(value);
    }

    [[noreturn]] void out_of_range(const char* key, const SettingsJson& member, const std::string& allowed) const
    {
        throw SettingsError(about(key) + "的值 " + shown_number(member) + " 不在允许的范围内：" + allowed);
    }

    std::string about(const char* key) const { return "设置文件 " + file_ + " 中 \"" + key + "\" "; }

private:
    const SettingsJson& settings_;
    std::string file_;
};

int take_coordinate(const KeyReader& reader, const SettingsJson& element, int index)
{
    const std::string prefix = reader.about("ZERO_SCORE_POSITION") + "的第 " + std::to_string(index) +
                               " 个元素应为屏幕坐标整数";
    if (element.is_number_integer() && !is_big_integer(element)) {
        // Signed and unsigned are both "integer" here; compare without converting first.
        if (element.is_number_unsigned()) {
            const auto value = element.get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                return static_cast<int>(value);
            }
        } else {
            const auto value = element.get<std::int64_t>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
                return static_cast<int>(value);
            }
        }
    } else if (!is_big_integer(element)) {
        throw SettingsError(prefix + "，实际是" + kind_name(element));
    }
    throw SettingsError(prefix + "，实际的数值 " + shown_number(element) + " 超出了范围（" +
                        std::to_string(std::numeric_limits<int>::min()) + " 至 " +
                        std::to_string(std::numeric_limits<int>::max()) + "）");
}

std::optional<ScreenPoint> take_point(const KeyReader& reader)
{
    const SettingsJson* member = reader.find("ZERO_SCORE_POSITION");
    if (member == nullptr) {
        return std::nullopt;
    }
    const std::string expected = reader.about("ZERO_SCORE_POSITION") + "的值应为由两个整数组成的数组 [x, y]";
    if (!member->is_array()) {
        throw SettingsError(expected + "，实际是" + kind_name(*member));
    }
    if (member->size() != 2) {
        throw SettingsError(expected + "，实际有 " + std::to_string(member->size()) + " 个元素");
    }
    const int x = take_coordinate(reader, (*member)[0], 1);
    const int y = take_coordinate(reader, (*member)[1], 2);
    return ScreenPoint{x, y};
}

// A share of the page above 0 and below 1: 0 and 1 would make every page blank or none.
double take_threshold(const KeyReader& reader)
{
    const double value = reader.required_number("BLANK_THRESHOLD");
    if (!(value > 0.0 && value < 1.0)) {
        reader.out_of_range("BLANK_THRESHOLD", *reader.find("BLANK_THRESHOLD"), "应大于 0 且小于 1");
    }
    return value;
}

constexpr const char* SECONDS_ALLOWED = "应为不小于 0 的秒数";

double take_interval(const KeyReader& reader)
{
    const double value = reader.required_number("CHECK_INTERVAL");
    if (!(value >= 0.0)) {
        reader.out_of_range("CHECK_INTERVAL", *reader.find("CHECK_INTERVAL"), SECONDS_ALLOWED);
    }
    return value;
}

double take_settle_time(const KeyReader& reader)
{
    const SettingsJson* member = reader.find("SETTLE_TIME");
    if (member == nullptr) {
        return DEFAULT_SETTLE_TIME;
    }
    const double value = reader.number("SETTLE_TIME", *member);
    // A page that must stay longer than a person looks at it is never judged at all.
    if (!(value >= 0.0 && value <= MAX_SETTLE_TIME)) {
        std::ostringstream bound;
        bound << MAX_SETTLE_TIME;
        reader.out_of_range("SETTLE_TIME", *member,
                            "应为 0 至 " + bound.str() + " 之间的秒数（以秒计，不是毫秒）");
    }
    return value;
}

int take_mark_window(const KeyReader& reader)
{
    const SettingsJson* member = reader.find("MARK_WINDOW");
    if (member == nullptr) {
        return DEFAULT_MARK_WINDOW;
    }
    return reader.integer("MARK_WINDOW", *member, MIN_MARK_WINDOW, MAX_MARK_WINDOW,
                          "应为 " + std::to_string(MIN_MARK_WINDOW) + " 至 " + std::to_string(MAX_MARK_WINDOW) +
                              " 之间的整数（像素）");
}

double take_mark_window_limit(const KeyReader& reader)
{
    const SettingsJson* member = reader.find("MARK_WINDOW_LIMIT");
    if (member == nullptr) {
        return DEFAULT_MARK_WINDOW_LIMIT;
    }
    const double value = reader.number("MARK_WINDOW_LIMIT", *member);
    if (!(value > 0.0 && value <= 1.0)) {
        reader.out_of_range("MARK_WINDOW_LIMIT", *member, "应大于 0 且不大于 1");
    }
    return value;
}

// Only its type is checked here: what the text means is the toolkit's to read.
std::string take_pause_hotkey(const KeyReader& reader)
{
    const SettingsJson* member = reader.find("PAUSE_HOTKEY");
    if (member == nullptr) {
        return DEFAULT_PAUSE_HOTKEY;
    }
    if (!member->is_string()) {
        throw SettingsError(reader.about("PAUSE_HOTKEY") + "的值应为一个字符串（例如 \"F8\" 或 \"Ctrl+Alt+P\"），实际是" +
                            kind_name(*member));
    }
    return member->get<std::string>();
}

SettingsJson read_settings(const char* path, std::string_view file, bool in_working_dir)
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> handle(open_file_utf8(path, "rb"));
    if (!handle) {
        fail_read(file, in_working_dir, errno != 0 ? errno : ENOENT);
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        errno = 0;
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, handle.get());
        bytes.append(buffer, count);
        if (count < sizeof buffer) {
            if (std::ferror(handle.get())) {
                fail_read(file, in_working_dir, errno != 0 ? errno : EIO);
            }
            break;
        }
    }
    handle.reset();
    return parse_settings_text(bytes, file);
}

}  // namespace

SettingsJson load_settings() { return read_settings(SETTINGS_FILE_NAME, SETTINGS_FILE_NAME, true); }

SettingsJson load_settings_file(const std::string& path) { return read_settings(path.c_str(), path, false); }

WatchSettings take_watch_settings(const SettingsJson& settings, std::string_view file_name)
{
    if (!settings.is_object()) {
        throw SettingsError("设置文件 " + std::string(file_name) + " 的内容应为一个 JSON 对象（{ ... }），实际是" +
                            kind_name(settings));
    }
    const KeyReader reader(settings, file_name);
    WatchSettings values;
    values.rule.blank_threshold = take_threshold(reader);
    values.zero_score_position = take_point(reader);
    values.check_interval = take_interval(reader);
    values.settle_time = take_settle_time(reader);
    values.rule.mark_window = take_mark_window(reader);
    values.rule.mark_window_limit = take_mark_window_limit(reader);
    values.pause_hotkey = take_pause_hotkey(reader);
    return values;
}

}  // namespace blankwatch
