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
#include <vector>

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
    if (error == ENOENT && in_working_dir) {
        const std::string folder = working_folder();
        throw SettingsError("找不到设置文件 " + std::string(SETTINGS_FILE_NAME) + "：程序在启动时所在的文件夹 " +
                            (folder.empty() ? std::string("（无法得知）") : folder) + " 中查找，那里没有这个文件。" +
                            settings_place_advice() + "。");
    }
    if (error == ENOENT) {
        throw SettingsError("找不到设置文件 " + std::string(file) + "：没有这个文件");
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

    [[noreturn]] void missing(const char* key) const
    {
        throw SettingsError("设置文件 " + file_ + " 缺少必需的键 \"" + key + "\"");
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

ScreenPoint take_point(const KeyReader& reader, const SettingsJson& member)
{
    const std::string expected = reader.about("ZERO_SCORE_POSITION") + "的值应为由两个整数组成的数组 [x, y]";
    if (!member.is_array()) {
        throw SettingsError(expected + "，实际是" + kind_name(member));
    }
    if (member.size() != 2) {
        throw SettingsError(expected + "，实际有 " + std::to_string(member.size()) + " 个元素");
    }
    const int x = take_coordinate(reader, member[0], 1);
    const int y = take_coordinate(reader, member[1], 2);
    return ScreenPoint{x, y};
}

// Only its type is checked here: what the text means is the toolkit's to read.
std::string take_text(const KeyReader& reader, const char* key, const SettingsJson& member)
{
    if (!member.is_string()) {
        throw SettingsError(reader.about(key) + "的值应为一个字符串（例如 \"F8\" 或 \"Ctrl+Alt+P\"），实际是" +
                            kind_name(member));
    }
    return member.get<std::string>();
}

// What one key holds, once read and checked.
struct TakenValue {
    double number = 0.0;
    int pixels = 0;
    ScreenPoint point;
    std::string text;
};

enum class KeyType {
    number,  // a finite number
    pixels,  // a whole number of pixels
    point,   // [x, y], screen coordinates
    text,    // a string
};

// One key of the file: how it is read, what it may hold and where it goes. An
// optional key that is absent leaves WatchSettings' default.
struct SettingsKey {
    const char* name;
    KeyType type;
    bool required;
    // number and pixels: low < value (low_open) or low <= value, and likewise for high.
    double low;
    bool low_open;
    double high;
    bool high_open;
    std::string allowed;  // what the message says is allowed
    void (*store)(WatchSettings&, const TakenValue&);
};

std::string settle_time_allowed()
{
    std::ostringstream bound;
    bound << MAX_SETTLE_TIME;
    return "应为 0 至 " + bound.str() + " 之间的秒数（以秒计，不是毫秒）";
}

// In the order the keys are read, which is the order their faults are named in.
const std::vector<SettingsKey>& settings_keys()
{
    constexpr double any = std::numeric_limits<double>::infinity();
    static const std::vector<SettingsKey> keys{
        // A share of the page above 0 and below 1: 0 and 1 would make every page blank or none.
        {"BLANK_THRESHOLD", KeyType::number, true, 0.0, true, 1.0, true, "应大于 0 且小于 1",
         [](WatchSettings& s, const TakenValue& v) { s.rule.blank_threshold = v.number; }},
        {"ZERO_SCORE_POSITION", KeyType::point, false, 0.0, false, 0.0, false, {},
         [](WatchSettings& s, const TakenValue& v) { s.zero_score_position = v.point; }},
        {"CHECK_INTERVAL", KeyType::number, true, 0.0, false, any, false, "应为不小于 0 的秒数",
         [](WatchSettings& s, const TakenValue& v) { s.check_interval = v.number; }},
        // A page that must stay longer than a person looks at it is never judged at all.
        {"SETTLE_TIME", KeyType::number, false, 0.0, false, MAX_SETTLE_TIME, false, settle_time_allowed(),
         [](WatchSettings& s, const TakenValue& v) { s.settle_time = v.number; }},
        {"MARK_WINDOW", KeyType::pixels, false, MIN_MARK_WINDOW, false, MAX_MARK_WINDOW, false,
         "应为 " + std::to_string(MIN_MARK_WINDOW) + " 至 " + std::to_string(MAX_MARK_WINDOW) + " 之间的整数（像素）",
         [](WatchSettings& s, const TakenValue& v) { s.rule.mark_window = v.pixels; }},
        {"MARK_WINDOW_LIMIT", KeyType::number, false, 0.0, true, 1.0, false, "应大于 0 且不大于 1",
         [](WatchSettings& s, const TakenValue& v) { s.rule.mark_window_limit = v.number; }},
        {"PAUSE_HOTKEY", KeyType::text, false, 0.0, false, 0.0, false, {},
         [](WatchSettings& s, const TakenValue& v) { s.pause_hotkey = v.text; }},
    };
    return keys;
}

bool within(const SettingsKey& key, double value)
{
    const bool above = key.low_open ? value > key.low : value >= key.low;
    const bool below = key.high_open ? value < key.high : value <= key.high;
    return above && below;
}

TakenValue take_value(const KeyReader& reader, const SettingsKey& key, const SettingsJson& member)
{
    TakenValue taken;
    switch (key.type) {
    case KeyType::number:
        taken.number = reader.number(key.name, member);
        if (!within(key, taken.number)) {
            reader.out_of_range(key.name, member, key.allowed);
        }
        break;
    case KeyType::pixels:
        taken.pixels = reader.integer(key.name, member, static_cast<int>(key.low), static_cast<int>(key.high),
                                      key.allowed);
        break;
    case KeyType::point:
        taken.point = take_point(reader, member);
        break;
    case KeyType::text:
        taken.text = take_text(reader, key.name, member);
        break;
    }
    return taken;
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

std::string settings_file_in_full()
{
    std::string folder = working_folder();
    if (folder.empty()) {
        return SETTINGS_FILE_NAME;
    }
    if (folder.back() != native_path_separator()) {
        folder += native_path_separator();
    }
    return folder + SETTINGS_FILE_NAME;
}

SettingsJson load_settings() { return read_settings(SETTINGS_FILE_NAME, settings_file_in_full(), true); }

SettingsJson load_settings_file(const std::string& path) { return read_settings(path.c_str(), path, false); }

WatchSettings take_watch_settings(const SettingsJson& settings, std::string_view file_name)
{
    if (!settings.is_object()) {
        throw SettingsError("设置文件 " + std::string(file_name) + " 的内容应为一个 JSON 对象（{ ... }），实际是" +
                            kind_name(settings));
    }
    const KeyReader reader(settings, file_name);
    WatchSettings values;
    for (const SettingsKey& key : settings_keys()) {
        const SettingsJson* member = reader.find(key.name);
        if (member == nullptr) {
            if (key.required) {
                reader.missing(key.name);
            }
            continue;
        }
        key.store(values, take_value(reader, key, *member));
    }
    return values;
}

}  // namespace blankwatch
