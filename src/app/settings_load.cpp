#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "app/settings.h"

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
        return "系统错误 " + std::to_string(error) + "（" + std::strerror(error) + "）";
    }
}

[[noreturn]] void fail_read(int error)
{
    if (error == ENOENT) {
        throw SettingsError("找不到设置文件 config.json：当前工作目录中没有这个文件");
    }
    throw SettingsError("无法读取设置文件 config.json：" + errno_cause(error));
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

double take_number(const SettingsJson& settings, const char* key)
{
    const auto member = settings.find(key);
    if (member == settings.end()) {
        throw SettingsError(std::string("设置文件 config.json 缺少必需的键 \"") + key + "\"");
    }
    const std::string expected =
        std::string("设置文件 config.json 中 \"") + key + "\" 的值应为一个有限的数字（整数或小数）";
    if (!is_number(*member)) {
        throw SettingsError(expected + "，实际是" + kind_name(*member));
    }
    const double value = number_value(*member);
    if (!std::isfinite(value)) {
        throw SettingsError(expected + "，实际的整数太大，超出了双精度浮点数的范围");
    }
    return value;
}

int take_coordinate(const SettingsJson& element, int index)
{
    const std::string prefix = "设置文件 config.json 中 \"ZERO_SCORE_POSITION\" 的第 " +
                               std::to_string(index) + " 个元素应为屏幕坐标整数";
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
    throw SettingsError(prefix + "，实际的数值 " + format_settings(element, "\n") + " 超出了范围（" +
                        std::to_string(std::numeric_limits<int>::min()) + " 至 " +
                        std::to_string(std::numeric_limits<int>::max()) + "）");
}

ScreenPoint take_point(const SettingsJson& settings)
{
    const auto member = settings.find("ZERO_SCORE_POSITION");
    if (member == settings.end()) {
        return ScreenPoint{0, 0};
    }
    const std::string expected = "设置文件 config.json 中 \"ZERO_SCORE_POSITION\" 的值应为由两个整数组成的数组 [x, y]";
    if (!member->is_array()) {
        throw SettingsError(expected + "，实际是" + kind_name(*member));
    }
    if (member->size() != 2) {
        throw SettingsError(expected + "，实际有 " + std::to_string(member->size()) + " 个元素");
    }
    const int x = take_coordinate((*member)[0], 1);
    const int y = take_coordinate((*member)[1], 2);
    return ScreenPoint{x, y};
}

}  // namespace

SettingsJson load_settings()
{
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(SETTINGS_FILE_NAME, "rb"));
    if (!file) {
        fail_read(errno != 0 ? errno : ENOENT);
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        errno = 0;
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        if (count < sizeof buffer) {
            if (std::ferror(file.get())) {
                fail_read(errno != 0 ? errno : EIO);
            }
            break;
        }
    }
    file.reset();
    return parse_settings_text(bytes);
}

RunSettings take_run_settings(const SettingsJson& settings)
{
    if (!settings.is_object()) {
        throw SettingsError(std::string("设置文件 config.json 的内容应为一个 JSON 对象（{ ... }），实际是") +
                            kind_name(settings));
    }
    RunSettings values;
    values.blank_threshold = take_number(settings, "BLANK_THRESHOLD");
    values.zero_score_position = take_point(settings);
    values.check_interval = take_number(settings, "CHECK_INTERVAL");
    return values;
}

}  // namespace blankwatch
