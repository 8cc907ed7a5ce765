// Over 400 lines: one table of cases per key and per fault of syntax, beside the reader they check.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"
#include "platform/process.h"
#include "settings_fixtures/temp_working_dir.h"

#ifndef _WIN32
#include "settings_fixtures/unprivileged.h"
#endif

namespace blankwatch {
namespace {

using testing::TempWorkingDir;

class SettingsFileTest : public TempWorkingDir {};

std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SettingsError& error) {
        return error.what();
    }
    return "(no SettingsError)";
}

void expect_contains_all(const std::string& message, const std::vector<std::string>& parts)
{
    EXPECT_NE(message.find("config.json"), std::string::npos) << message;
    for (const auto& part : parts) {
        EXPECT_NE(message.find(part), std::string::npos) << "missing \"" << part << "\" in: " << message;
    }
}

struct BadFile {
    const char* name;
    std::string bytes;
    std::vector<std::string> message_parts;
};

class SettingsReaderTest : public TempWorkingDir, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SettingsReaderTest, RejectsWithItsOwnMessage)
{
    write_bytes("config.json", GetParam().bytes);
    expect_contains_all(error_of([] { load_settings(); }), GetParam().message_parts);
}

const std::string VALID = "{\"BLANK_THRESHOLD\": 0.95, \"CHECK_INTERVAL\": 1}";
const std::string BOM_CAUSE = "字节顺序标记";
const std::string NOTEPAD_SAVE_AS = "“另存为”";
const std::string NOTEPAD_ENCODING = "选“UTF-8”";
const std::string NOTEPAD_NOT_BOM = "不要选“带有 BOM 的 UTF-8”";
const std::string NOT_UTF8 = "不是有效的 UTF-8";
const std::string NOT_JSON = "不是有效的 JSON";
const std::string TWICE = "写了两次";

INSTANTIATE_TEST_SUITE_P(
    BadFiles, SettingsReaderTest,
    ::testing::Values(
        // What a Notepad user must choose, in Notepad's own words.
        BadFile{"Utf8Bom", "\xEF\xBB\xBF" + VALID, {BOM_CAUSE, NOTEPAD_SAVE_AS, NOTEPAD_ENCODING, NOTEPAD_NOT_BOM}},
        BadFile{"Utf16LeBom", std::string("\xFF\xFE{\0}\0", 6), {BOM_CAUSE, "UTF-16", NOTEPAD_ENCODING}},
        BadFile{"Utf16BeBom", std::string("\xFE\xFF\0{\0}", 6), {BOM_CAUSE, "UTF-16", NOTEPAD_ENCODING}},
        BadFile{"Latin1Byte", "{\n  \"note\": \"caf\xE9\"}", {NOT_UTF8, "第 2 行第 15 列", "0xE9"}},
        BadFile{"OverlongSlash", "{\"a\": \"\xC0\xAF\"}", {NOT_UTF8, "0xC0"}},
        BadFile{"EncodedSurrogate", "{\"a\": \"\xED\xA0\x80\"}", {NOT_UTF8, "0xED"}},
        BadFile{"AboveUnicode", "{\"a\": \"\xF4\x90\x80\x80\"}", {NOT_UTF8, "0xF4"}},
        BadFile{"TruncatedAtEnd", "{\"a\": 1}\xE4\xB8", {NOT_UTF8, "第 1 行第 9 列"}},
        BadFile{"StrayContinuation", "\x80{}", {NOT_UTF8, "第 1 行第 1 列", "0x80"}},
        BadFile{"Empty", "", {NOT_JSON, "没有任何内容"}},
        BadFile{"OnlyWhitespace", " \r\n\t", {NOT_JSON, "没有任何内容"}},
        BadFile{"TrailingComma", "{\"a\": 1,}", {NOT_JSON, "第 1 行第 9 列", "“}”"}},
        BadFile{"MissingBrace", "{\"a\": 1", {NOT_JSON, "文件意外结束"}},
        BadFile{"MissingColon", "{\"a\" 1}", {NOT_JSON, "第 1 行第 6 列", "“:”"}},
        BadFile{"TwoValues", "{} {}", {NOT_JSON, "第 1 行第 4 列", "多余"}},
        BadFile{"SingleQuotes", "{'a': 1}", {NOT_JSON, "第 1 行第 2 列"}},
        BadFile{"Comment", "{\n// note\n\"a\": 1}", {NOT_JSON, "第 2 行第 1 列"}},
        BadFile{"RawNewlineInString", "{\"a\": \"x\ny\"}", {NOT_JSON, "控制字符", "0x0A"}},
        BadFile{"BadEscape", "{\"a\": \"\\x\"}", {NOT_JSON, "转义"}},
        BadFile{"LoneHighSurrogate", "{\"a\": \"\\ud800\"}", {NOT_JSON, "代理项"}},
        BadFile{"LoneLowSurrogate", "{\"a\": \"\\udc00\"}", {NOT_JSON, "代理项"}},
        BadFile{"ShortUnicodeEscape", "{\"a\": \"\\u12\"}", {NOT_JSON, "十六进制"}},
        BadFile{"LeadingZero", "{\"a\": 01}", {NOT_JSON, "0 开头"}},
        BadFile{"DotWithoutDigits", "{\"a\": 1.}", {NOT_JSON, "数字"}},
        BadFile{"ExponentWithoutDigits", "{\"a\": 1e+}", {NOT_JSON, "数字"}},
        BadFile{"PlusSign", "{\"a\": +1}", {NOT_JSON, "第 1 行第 7 列"}},
        BadFile{"NaN", "{\"a\": NaN}", {NOT_JSON, "第 1 行第 7 列"}},
        BadFile{"Infinity", "{\"a\": Infinity}", {NOT_JSON}},
        BadFile{"FloatOverflow", "{\"a\": 1e400}", {NOT_JSON, "超出", "1e400"}},
        // The library turns an integer beyond a double's range into infinity.
        BadFile{"IntegerBeyondDoubles", "{\"a\": 1" + std::string(400, '0') + "}",
                {NOT_JSON, "第 1 行第 7 列", "超出", "10000000000000000000…（401 位的整数）"}},
        BadFile{"NegativeIntegerBeyondDoubles", "[-2" + std::string(308, '0') + "]", {NOT_JSON, "超出", "309 位的整数"}},
        BadFile{"TrueMisspelt", "{\"a\": tru}", {NOT_JSON, "true"}},
        BadFile{"TooDeep", std::string(600, '[') + std::string(600, ']'), {NOT_JSON, "嵌套"}},
        BadFile{"KeyNotString", "{1: 2}", {NOT_JSON, "键"}},
        // Columns count characters, not bytes, and CR LF ends a line once.
        BadFile{"ColumnInCharacters", "{\n  \"名字\": x}", {NOT_JSON, "第 2 行第 9 列"}},
        BadFile{"FullWidthComma", "{\"a\": 1，\"b\": 2}", {NOT_JSON, "第 1 行第 8 列", "“，”"}},
        BadFile{"CrLfLines", "{\r\n\"a\": 1,\r\n}", {NOT_JSON, "第 3 行第 1 列"}},
        BadFile{"MissingCommaInArray", "[1 2]", {NOT_JSON, "第 1 行第 4 列", "“2”", "“,”或“]”"}},
        BadFile{"NumberEndsTheText", "[5", {NOT_JSON, "第 1 行第 3 列", "文件意外结束", "“,”或“]”"}},
        BadFile{"SignEndsTheText", "[5-", {NOT_JSON, "第 1 行第 2 列", "“5-”", "写法无效"}},
        BadFile{"LeadingZeroBeforeBadNumber", "[01..5]", {NOT_JSON, "第 1 行第 2 列", "0 开头"}},
        BadFile{"MinusAfterZero", "[0-1]", {NOT_JSON, "第 1 行第 2 列", "“0-1”", "写法无效"}},
        // The library takes a NUL byte for the end of the text and a leading
        // 0xEF for the start of a byte-order mark.
        BadFile{"NulAfterValue", std::string("{}\0{}", 5), {NOT_JSON, "第 1 行第 3 列", "多余"}},
        BadFile{"NulForValue", std::string("{\"a\": \0}", 8), {NOT_JSON, "第 1 行第 7 列", "控制字符 0x00", "JSON 值"}},
        BadFile{"LeadingFullWidthComma", "，{}", {NOT_JSON, "第 1 行第 1 列", "“，”"}},
        // A key written twice means two things, whichever value comes last.
        BadFile{"DuplicateKeyValidLast",
                "{\n\"BLANK_THRESHOLD\": 1.5,\n\"CHECK_INTERVAL\": 1,\n\"BLANK_THRESHOLD\": 0.97\n}",
                {TWICE, "\"BLANK_THRESHOLD\"", "第 2 行第 1 列和第 4 行第 1 列"}},
        BadFile{"DuplicateKeyValidFirst", "{\"BLANK_THRESHOLD\": 0.97,\n \"BLANK_THRESHOLD\": 1.5, \"CHECK_INTERVAL\": 1}",
                {TWICE, "\"BLANK_THRESHOLD\"", "第 1 行第 2 列和第 2 行第 2 列"}},
        BadFile{"DuplicateKeyOneEscaped", "{\"CHECK_INTERVAL\": 1, \"CHECK_\\u0049NTERVAL\": 2}",
                {TWICE, "\"CHECK_INTERVAL\"", "第 1 行第 2 列和第 1 行第 23 列"}},
        BadFile{"DuplicateKeyNested", "{\"a\": [{\"k\": \"x:\", \"k\": 2}]}", {TWICE, "\"k\"", "第 1 行第 9 列和第 1 行第 20 列"}},
        BadFile{"DuplicateKeyWithNul", std::string("{\"a\\u0000\": 1,\n\"a\\u0000\": 2}"),
                {TWICE, "\"a\\u0000\"", "第 1 行第 2 列和第 2 行第 1 列"}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string working_folder_as_shown()
{
    const std::u8string folder = std::filesystem::current_path().make_preferred().u8string();
    return std::string(folder.begin(), folder.end());
}

// A start in the wrong folder: the message names the folder looked in, as the
// system spells it, and the folder the installed program starts in.
TEST_F(SettingsFileTest, MissingFileNamesTheFolderLookedInAndWhereTheFileBelongs)
{
    const std::string message = error_of([] { load_settings(); });
    expect_contains_all(message, {"找不到", "文件夹 " + working_folder_as_shown() + " 中查找", installed_start_name()});
    const std::string installed = installed_settings_folder();
    ASSERT_FALSE(installed.empty()) << "HOME or APPDATA is set wherever the tests run";
    EXPECT_NE(message.find(installed), std::string::npos) << message;
    EXPECT_EQ(message.find(native_path_separator() == '/' ? '\\' : '/'), std::string::npos)
        << "only the system's own separators: " << message;
}

// Whatever is wrong with the file, its message names it in full.
TEST_F(SettingsFileTest, MessagesNameTheFileInFull)
{
    const std::string in_full = working_folder_as_shown() + native_path_separator() + "config.json";
    EXPECT_EQ(settings_file_in_full(), in_full);
    write_bytes("config.json", "{\"BLANK_THRESHOLD\": 0.9,\n}");
    EXPECT_NE(error_of([] { load_settings(); }).find("设置文件 " + in_full + " 不是有效的 JSON"), std::string::npos);
    write_bytes("config.json", "{\"BLANK_THRESHOLD\": 2, \"CHECK_INTERVAL\": 1}");
    const std::string range = error_of([] { take_watch_settings(load_settings(), settings_file_in_full()); });
    EXPECT_NE(range.find("设置文件 " + in_full + " 中 \"BLANK_THRESHOLD\""), std::string::npos) << range;
}

TEST_F(SettingsFileTest, FolderNamedConfigJsonIsUnreadable)
{
    std::filesystem::create_directory("config.json");
    expect_contains_all(error_of([] { load_settings(); }), {"无法读取"});
}

#ifndef _WIN32
TEST_F(SettingsFileTest, FileWithoutReadPermissionIsUnreadable)
{
    write_bytes("config.json", VALID);
    std::filesystem::permissions("config.json", std::filesystem::perms::none);
    const auto message = testing::run_as_unprivileged_user([] { return error_of([] { load_settings(); }); });
    if (!message) {
        GTEST_SKIP() << "running as root and cannot switch to the user nobody";
    }
    expect_contains_all(*message, {"无法读取", "权限"});
}
#endif

TEST_F(SettingsFileTest, FileAtAPathIsNamedByThatPath)
{
    // Spelt in UTF-8 on every system: narrow names would go through Windows' code page.
    const std::filesystem::path folder = std::filesystem::path(u8"配置") / "blankwatch";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = dir() / folder / "config.json";
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    const std::string missing = error_of([&] { load_settings_file(path); });
    EXPECT_NE(missing.find("找不到设置文件 " + path + "：没有这个文件"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("当前工作目录"), std::string::npos) << missing;

    write_bytes(file, "{\"BLANK_THRESHOLD\": 0.9,\n}");
    const std::string invalid = error_of([&] { load_settings_file(path); });
    EXPECT_NE(invalid.find("设置文件 " + path + " 不是有效的 JSON：第 2 行第 1 列"), std::string::npos) << invalid;

    // The file in the working folder is not the one read.
    write_bytes("config.json", VALID);
    write_bytes(file, "{\"BLANK_THRESHOLD\": 0.5, \"CHECK_INTERVAL\": 7}");
    EXPECT_EQ(take_watch_settings(load_settings_file(path), path).check_interval, 7.0);
    EXPECT_EQ(take_watch_settings(load_settings()).check_interval, 1.0);
}

TEST_F(SettingsFileTest, ReadsTheWholeFileByteForByte)
{
    // Larger than one read buffer, with CR LF and NUL escapes, so nothing is
    // lost between reads or changed by a text mode.
    std::string text = "{\r\n\"BLANK_THRESHOLD\": 0.5,\r\n\"CHECK_INTERVAL\": 2,\r\n\"pad\": \"";
    for (int i = 0; i < 5000; ++i) {
        text += "块\\u0000";
    }
    text += "\"\r\n}";
    write_bytes("config.json", text);
    const SettingsJson json = load_settings();
    EXPECT_EQ(json["pad"].get<std::string>().size(), 5000u * 4u);
    EXPECT_EQ(json["pad"].get<std::string>().substr(0, 4), std::string("块\0", 4));
    EXPECT_EQ(take_watch_settings(json).rule.blank_threshold, 0.5);
}

struct ShapeCase {
    const char* name;
    std::string json;
    std::vector<std::string> message_parts;  // empty: accepted
    WatchSettings expected{};
};

class WatchSettingsTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WatchSettingsTest, ChecksShapeTypesAndRanges)
{
    const SettingsJson json = parse_settings_text(GetParam().json);
    if (GetParam().message_parts.empty()) {
        const WatchSettings values = take_watch_settings(json);
        const WatchSettings& expected = GetParam().expected;
        EXPECT_EQ(values.rule.blank_threshold, expected.rule.blank_threshold);
        EXPECT_EQ(values.zero_score_position.has_value(), expected.zero_score_position.has_value());
        EXPECT_EQ(values.zero_score_position.value_or(ScreenPoint{-1, -1}),
                  expected.zero_score_position.value_or(ScreenPoint{-1, -1}));
        EXPECT_EQ(values.check_interval, expected.check_interval);
        EXPECT_EQ(values.settle_time, expected.settle_time);
        EXPECT_EQ(values.rule.mark_window, expected.rule.mark_window);
        EXPECT_EQ(values.rule.mark_window_limit, expected.rule.mark_window_limit);
    } else {
        expect_contains_all(error_of([&] { take_watch_settings(json); }), GetParam().message_parts);
    }
}

std::string with_point(const std::string& point)
{
    return "{\"BLANK_THRESHOLD\": 0.9, \"ZERO_SCORE_POSITION\": " + point + ", \"CHECK_INTERVAL\": 1}";
}

// The two required keys with valid values, then the given members.
std::string with_members(const std::string& members)
{
    return "{\"BLANK_THRESHOLD\": 0.9, \"CHECK_INTERVAL\": 1, " + members + "}";
}

std::string with_threshold(const std::string& threshold)
{
    return "{\"BLANK_THRESHOLD\": " + threshold + ", \"CHECK_INTERVAL\": 1}";
}

std::string with_interval(const std::string& interval)
{
    return "{\"BLANK_THRESHOLD\": 0.9, \"CHECK_INTERVAL\": " + interval + "}";
}

WatchSettings defaults_with(double threshold, std::optional<ScreenPoint> point, double interval)
{
    WatchSettings values;
    values.rule.blank_threshold = threshold;
    values.zero_score_position = point;
    values.check_interval = interval;
    return values;
}

WatchSettings optional_values(double settle_time, int mark_window, double mark_window_limit)
{
    WatchSettings values = defaults_with(0.9, std::nullopt, 1.0);
    values.settle_time = settle_time;
    values.rule.mark_window = mark_window;
    values.rule.mark_window_limit = mark_window_limit;
    return values;
}

const std::string POINT_KEY = "\"ZERO_SCORE_POSITION\"";
const std::string POINT_EXPECTED = "两个整数组成的数组";
const std::string OUT_OF_RANGE = "不在允许的范围内";
const std::string THRESHOLD_RANGE = "应大于 0 且小于 1";
const std::string SECONDS_RANGE = "不小于 0 的秒数";
const std::string SETTLE_RANGE = "0 至 30 之间的秒数";
const std::string WINDOW_RANGE = "4 至 256 之间的整数";
const std::string LIMIT_RANGE = "应大于 0 且不大于 1";

INSTANTIATE_TEST_SUITE_P(
    Shapes, WatchSettingsTest,
    ::testing::Values(
        ShapeCase{"Integers", "{\"BLANK_THRESHOLD\": 0.5, \"CHECK_INTERVAL\": 3}", {},
                  defaults_with(0.5, std::nullopt, 3.0)},
        ShapeCase{"Fractions", with_point("[812, 604]"), {}, defaults_with(0.9, ScreenPoint{812, 604}, 1.0)},
        ShapeCase{"PointLimits", with_point("[-2147483648, 2147483647]"), {},
                  defaults_with(0.9, ScreenPoint{INT32_MIN, INT32_MAX}, 1.0)},
        ShapeCase{"PointZeroIsPresent", with_point("[0, 0]"), {}, defaults_with(0.9, ScreenPoint{0, 0}, 1.0)},
        ShapeCase{"BigIntegerInterval",
                  "{\"BLANK_THRESHOLD\": 0.25, \"CHECK_INTERVAL\": 100000000000000000000000000000}", {},
                  defaults_with(0.25, std::nullopt, 1e29)},
        ShapeCase{"ZeroInterval", with_interval("0"), {}, defaults_with(0.9, std::nullopt, 0.0)},
        ShapeCase{"NegativeZeroInterval", with_interval("-0.0"), {}, defaults_with(0.9, std::nullopt, 0.0)},
        ShapeCase{"ThresholdJustInside", with_threshold("0.9999999999999999"), {},
                  defaults_with(0.9999999999999999, std::nullopt, 1.0)},
        ShapeCase{"Array", "[1, 2]", {"JSON 对象", "数组"}},
        ShapeCase{"Number", "3", {"JSON 对象", "整数"}},
        ShapeCase{"String", "\"x\"", {"JSON 对象", "字符串"}},
        ShapeCase{"Null", "null", {"JSON 对象", "null"}},
        ShapeCase{"NoThreshold", "{\"CHECK_INTERVAL\": 1}", {"缺少必需的键 \"BLANK_THRESHOLD\""}},
        ShapeCase{"NoInterval", "{\"BLANK_THRESHOLD\": 0.9}", {"缺少必需的键 \"CHECK_INTERVAL\""}},
        ShapeCase{"ThresholdBool", with_threshold("true"), {"\"BLANK_THRESHOLD\"", "有限的数字", "布尔值"}},
        ShapeCase{"ThresholdString", with_threshold("\"0.9\""), {"\"BLANK_THRESHOLD\"", "有限的数字", "字符串"}},
        // 0 and 1 would judge every page, or none, blank.
        ShapeCase{"ThresholdZero", with_threshold("0"), {"\"BLANK_THRESHOLD\"", "值 0 ", OUT_OF_RANGE, THRESHOLD_RANGE}},
        ShapeCase{"ThresholdNegative", with_threshold("-0.5"), {"\"BLANK_THRESHOLD\"", "-0.5", THRESHOLD_RANGE}},
        ShapeCase{"ThresholdOne", with_threshold("1"), {"\"BLANK_THRESHOLD\"", "值 1 ", THRESHOLD_RANGE}},
        ShapeCase{"ThresholdOnePointZero", with_threshold("1.0"), {"\"BLANK_THRESHOLD\"", "1.0", THRESHOLD_RANGE}},
        ShapeCase{"ThresholdOneAndHalf", with_threshold("1.5"), {"\"BLANK_THRESHOLD\"", "1.5", THRESHOLD_RANGE}},
        ShapeCase{"ThresholdBigInteger", with_threshold("100000000000000000000000000000"),
                  {"\"BLANK_THRESHOLD\"", "100000000000000000000000000000", THRESHOLD_RANGE}},
        ShapeCase{"IntervalNull", with_interval("null"), {"\"CHECK_INTERVAL\"", "有限的数字", "null"}},
        ShapeCase{"IntervalObject", with_interval("{}"), {"\"CHECK_INTERVAL\"", "有限的数字", "对象"}},
        ShapeCase{"IntervalNegative", with_interval("-0.5"), {"\"CHECK_INTERVAL\"", "-0.5", SECONDS_RANGE}},
        ShapeCase{"IntervalNegativeBigInteger", with_interval("-100000000000000000000000000000"),
                  {"\"CHECK_INTERVAL\"", "-100000000000000000000000000000", SECONDS_RANGE}},
        ShapeCase{"PointString", with_point("\"1, 2\""), {POINT_KEY, POINT_EXPECTED, "字符串"}},
        ShapeCase{"PointNull", with_point("null"), {POINT_KEY, POINT_EXPECTED, "null"}},
        ShapeCase{"PointObject", with_point("{\"x\": 1, \"y\": 2}"), {POINT_KEY, POINT_EXPECTED, "对象"}},
        ShapeCase{"PointOne", with_point("[1]"), {POINT_KEY, "1 个元素"}},
        ShapeCase{"PointThree", with_point("[1, 2, 3]"), {POINT_KEY, "3 个元素"}},
        ShapeCase{"PointEmpty", with_point("[]"), {POINT_KEY, "0 个元素"}},
        ShapeCase{"PointFraction", with_point("[1.0, 2]"), {POINT_KEY, "第 1 个元素", "小数"}},
        ShapeCase{"PointText", with_point("[1, \"2\"]"), {POINT_KEY, "第 2 个元素", "字符串"}},
        ShapeCase{"PointBool", with_point("[true, 2]"), {POINT_KEY, "第 1 个元素", "布尔值"}},
        ShapeCase{"PointTooLarge", with_point("[2147483648, 0]"), {POINT_KEY, "第 1 个元素", "2147483648", "超出"}},
        ShapeCase{"PointTooSmall", with_point("[0, -2147483649]"), {POINT_KEY, "第 2 个元素", "-2147483649", "超出"}},
        ShapeCase{"PointBigInteger", with_point("[0, 123456789012345678901234567890]"),
                  {POINT_KEY, "第 2 个元素", "123456789012345678901234567890", "超出"}},
        // The optional keys: absent gives the default, present is checked.
        ShapeCase{"OptionalKeysGiven",
                  with_members("\"SETTLE_TIME\": 0.25, \"MARK_WINDOW\": 32, \"MARK_WINDOW_LIMIT\": 0.5"), {},
                  optional_values(0.25, 32, 0.5)},
        ShapeCase{"OptionalKeysAtTheirLimits",
                  with_members("\"SETTLE_TIME\": 0, \"MARK_WINDOW\": 4, \"MARK_WINDOW_LIMIT\": 1"), {},
                  optional_values(0.0, 4, 1.0)},
        ShapeCase{"MarkWindowLargest", with_members("\"MARK_WINDOW\": 256"), {},
                  optional_values(DEFAULT_SETTLE_TIME, 256, DEFAULT_MARK_WINDOW_LIMIT)},
        ShapeCase{"SettleTimeNegative", with_members("\"SETTLE_TIME\": -1"), {"\"SETTLE_TIME\"", "-1", SETTLE_RANGE}},
        ShapeCase{"SettleTimeLongest", with_members("\"SETTLE_TIME\": 30"), {}, optional_values(30.0, DEFAULT_MARK_WINDOW, DEFAULT_MARK_WINDOW_LIMIT)},
        // Meant as milliseconds, or a number no page ever waits for.
        ShapeCase{"SettleTimeInMilliseconds", with_members("\"SETTLE_TIME\": 1000"), {"\"SETTLE_TIME\"", "1000", SETTLE_RANGE, "不是毫秒"}},
        ShapeCase{"SettleTimeHuge", with_members("\"SETTLE_TIME\": 1e308"), {"\"SETTLE_TIME\"", SETTLE_RANGE}},
        ShapeCase{"SettleTimeString", with_members("\"SETTLE_TIME\": \"1\""), {"\"SETTLE_TIME\"", "有限的数字", "字符串"}},
        ShapeCase{"MarkWindowTooSmall", with_members("\"MARK_WINDOW\": 3"), {"\"MARK_WINDOW\"", "值 3 ", WINDOW_RANGE}},
        ShapeCase{"MarkWindowTooLarge", with_members("\"MARK_WINDOW\": 257"), {"\"MARK_WINDOW\"", "257", WINDOW_RANGE}},
        ShapeCase{"MarkWindowNegative", with_members("\"MARK_WINDOW\": -16"), {"\"MARK_WINDOW\"", "-16", WINDOW_RANGE}},
        ShapeCase{"MarkWindowHuge", with_members("\"MARK_WINDOW\": 18446744073709551615"),
                  {"\"MARK_WINDOW\"", "18446744073709551615", WINDOW_RANGE}},
        ShapeCase{"MarkWindowBigInteger", with_members("\"MARK_WINDOW\": 123456789012345678901234567890"),
                  {"\"MARK_WINDOW\"", "123456789012345678901234567890", WINDOW_RANGE}},
        // Three hundred digits are cut where they stop being readable.
        ShapeCase{"MarkWindowLongIntegerCut", with_members("\"MARK_WINDOW\": 9" + std::string(299, '0')),
                  {"\"MARK_WINDOW\"", "值 9" + std::string(39, '0') + "…（共 300 个字符）", WINDOW_RANGE}},
        ShapeCase{"MarkWindowFraction", with_members("\"MARK_WINDOW\": 16.0"), {"\"MARK_WINDOW\"", "整数", "小数"}},
        ShapeCase{"MarkWindowNull", with_members("\"MARK_WINDOW\": null"), {"\"MARK_WINDOW\"", "整数", "null"}},
        ShapeCase{"LimitZero", with_members("\"MARK_WINDOW_LIMIT\": 0"), {"\"MARK_WINDOW_LIMIT\"", "值 0 ", LIMIT_RANGE}},
        ShapeCase{"LimitAboveOne", with_members("\"MARK_WINDOW_LIMIT\": 1.01"),
                  {"\"MARK_WINDOW_LIMIT\"", "1.01", LIMIT_RANGE}},
        ShapeCase{"LimitBool", with_members("\"MARK_WINDOW_LIMIT\": false"),
                  {"\"MARK_WINDOW_LIMIT\"", "有限的数字", "布尔值"}},
        // Taken in the order threshold, point, interval, settle time, window,
        // limit: the first fault is named.
        ShapeCase{"ThresholdBeforePoint", "{\"ZERO_SCORE_POSITION\": 5, \"CHECK_INTERVAL\": 1}",
                  {"\"BLANK_THRESHOLD\""}},
        ShapeCase{"PointBeforeInterval", "{\"BLANK_THRESHOLD\": 0.9, \"ZERO_SCORE_POSITION\": 5}", {POINT_KEY}},
        ShapeCase{"IntervalBeforeSettleTime", "{\"BLANK_THRESHOLD\": 0.9, \"SETTLE_TIME\": -1, \"CHECK_INTERVAL\": -1}",
                  {"\"CHECK_INTERVAL\""}},
        ShapeCase{"SettleTimeBeforeWindow", with_members("\"MARK_WINDOW\": 1, \"SETTLE_TIME\": -1"), {"\"SETTLE_TIME\""}},
        ShapeCase{"WindowBeforeLimit", with_members("\"MARK_WINDOW_LIMIT\": 2, \"MARK_WINDOW\": 1"),
                  {"\"MARK_WINDOW\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WatchSettingsMessages, NameTheFileTheyCameFrom)
{
    const std::string file = "/home/教师/.config/blankwatch/config.json";
    const SettingsJson json = parse_settings_text(with_threshold("2"), file);
    const std::string message = error_of([&] { take_watch_settings(json, file); });
    EXPECT_NE(message.find("设置文件 " + file + " 中 \"BLANK_THRESHOLD\""), std::string::npos) << message;
    const std::string parse_message = error_of([&] { parse_settings_text("{", file); });
    EXPECT_NE(parse_message.find("设置文件 " + file + " 不是有效的 JSON"), std::string::npos) << parse_message;
}

struct FormatCase {
    const char* name;
    std::string input;
    std::string expected;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, WritesTheLayout)
{
    const std::string written = format_settings(parse_settings_text(GetParam().input), "\n");
    EXPECT_EQ(written, GetParam().expected);
    // Written text reads back to itself.
    EXPECT_EQ(format_settings(parse_settings_text(written), "\n"), written);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FormatTest,
    ::testing::Values(
        FormatCase{"Example",
                   R"({"BLANK_THRESHOLD":0.950,"CHECK_INTERVAL":1,"ZERO_SCORE_POSITION":[812,604]})",
                   "{\n"
                   "    \"BLANK_THRESHOLD\": 0.95,\n"
                   "    \"CHECK_INTERVAL\": 1,\n"
                   "    \"ZERO_SCORE_POSITION\": [\n"
                   "        812,\n"
                   "        604\n"
                   "    ]\n"
                   "}"},
        FormatCase{"EdgeValues", R"({"a": 0.5, "b": 1, "c": 1.0, "d": true, "e": false, "f": null})",
                   "{\n    \"a\": 0.5,\n    \"b\": 1,\n    \"c\": 1.0,\n    \"d\": true,\n    \"e\": false,\n"
                   "    \"f\": null\n}"},
        FormatCase{"EmptyContainers", R"({"a": [], "b": {}, "c": [[], {}]})",
                   "{\n    \"a\": [],\n    \"b\": {},\n    \"c\": [\n        [],\n        {}\n    ]\n}"},
        FormatCase{"EmptyTopObject", " { } ", "{}"},
        FormatCase{"Nested", R"({"outer": {"inner": {"list": [1, [2, [3]], {"k": "v"}]}}})",
                   "{\n"
                   "    \"outer\": {\n"
                   "        \"inner\": {\n"
                   "            \"list\": [\n"
                   "                1,\n"
                   "                [\n"
                   "                    2,\n"
                   "                    [\n"
                   "                        3\n"
                   "                    ]\n"
                   "                ],\n"
                   "                {\n"
                   "                    \"k\": \"v\"\n"
                   "                }\n"
                   "            ]\n"
                   "        }\n"
                   "    }\n"
                   "}"},
        FormatCase{"TopLevelArray", "[{\"a\": 1}, [true]]",
                   "[\n    {\n        \"a\": 1\n    },\n    [\n        true\n    ]\n]"},
        FormatCase{"ChineseAsItself", R"({"说明": "阅卷\u52a9\u624b 😀 \ud83d\ude00 é"})",
                   "{\n    \"说明\": \"阅卷助手 😀 😀 é\"\n}"},
        FormatCase{"ControlCharacters", R"({"c": "\u0000\u0001\b\f\n\r\t\u001f\u001F\u007f"})",
                   "{\n    \"c\": \"\\u0000\\u0001\\b\\f\\n\\r\\t\\u001f\\u001f\x7f\"\n}"},
        FormatCase{"QuoteBackslashSlash", R"({"q\"k\\": "a\"b\\c\/d/e"})",
                   "{\n    \"q\\\"k\\\\\": \"a\\\"b\\\\c/d/e\"\n}"},
        FormatCase{"SameKeyInTwoObjects", R"({"a": {"k": 1}, "b": {"k": 2}})",
                   "{\n    \"a\": {\n        \"k\": 1\n    },\n    \"b\": {\n        \"k\": 2\n    }\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    const char* input;
    const char* expected;
};

class NumberFormatTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormatTest, WritesFromTheValueKeepingItsKind)
{
    const std::string document = std::string("{\"v\": ") + GetParam().input + "}";
    EXPECT_EQ(format_settings(parse_settings_text(document), "\n"),
              std::string("{\n    \"v\": ") + GetParam().expected + "\n}");
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberFormatTest,
    ::testing::Values(NumberCase{"TenThousandth", "0.0001", "0.0001"},
                      NumberCase{"TenThousandthFromExponent", "1e-4", "0.0001"},
                      NumberCase{"HundredThousandth", "0.00001", "1e-05"},
                      NumberCase{"OneAndHalfE5", "0.000015", "1.5e-05"},
                      NumberCase{"SmallPlain", "2.5e-4", "0.00025"},
                      NumberCase{"E15Plain", "1e15", "1000000000000000.0"},
                      NumberCase{"E15WithDigits", "1234567890123456.0", "1234567890123456.0"},
                      NumberCase{"E16", "10000000000000000.0", "1e+16"},
                      NumberCase{"E22", "1E22", "1e+22"},
                      NumberCase{"E20WithDigits", "123456789012345678901.5", "1.2345678901234568e+20"},
                      NumberCase{"WholeFloatKeepsPoint", "1.0", "1.0"},
                      NumberCase{"WholeFromExponent", "1E2", "100.0"},
                      NumberCase{"NegativeZero", "-0.0", "-0.0"},
                      NumberCase{"PositiveZero", "0e0", "0.0"},
                      NumberCase{"TrailingZeros", "0.950", "0.95"},
                      NumberCase{"Shortest", "0.1000000000000000055511151231257827", "0.1"},
                      NumberCase{"Third", "0.3333333333333333", "0.3333333333333333"},
                      NumberCase{"Negative", "-12345.678", "-12345.678"},
                      NumberCase{"SmallestDenormal", "5e-324", "5e-324"},
                      NumberCase{"Largest", "1.7976931348623157e+308", "1.7976931348623157e+308"},
                      NumberCase{"UnderflowReadsAsZero", "-1e-400", "-0.0"},
                      NumberCase{"Integer", "1", "1"},
                      NumberCase{"NegativeInteger", "-42", "-42"},
                      NumberCase{"IntegerZero", "0", "0"},
                      NumberCase{"Uint64Max", "18446744073709551615", "18446744073709551615"},
                      NumberCase{"Int64Min", "-9223372036854775808", "-9223372036854775808"},
                      NumberCase{"BeyondUint64", "18446744073709551616", "18446744073709551616"},
                      NumberCase{"BelowInt64", "-9223372036854775809", "-9223372036854775809"},
                      NumberCase{"ThirtyDigits", "123456789012345678901234567890", "123456789012345678901234567890"},
                      NumberCase{"NegativeThirtyDigits", "-987654321098765432109876543210",
                                 "-987654321098765432109876543210"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsNumbers, IntegersUpToTheDoubleRangeStayIntegers)
{
    // 309 digits, just below the largest double (1.797...e308).
    const std::string digits = "1" + std::string(308, '7');
    const SettingsJson json = parse_settings_text("[" + digits + ", -" + digits + "]");
    EXPECT_TRUE(is_big_integer(json[0]));
    EXPECT_EQ(big_integer_digits(json[1]), "-" + digits);
    EXPECT_EQ(format_settings(json, "\n"), "[\n    " + digits + ",\n    -" + digits + "\n]");
}

TEST(SettingsNumbers, RandomDoublesReadBackExactlyInTheirNotation)
{
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = format_settings(SettingsJson(value), "\n");
        double back = 0.0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
        const double magnitude = std::fabs(value);
        const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
        ASSERT_EQ(text.find('e') == std::string::npos, plain) << text;
        ASSERT_EQ(text.find('.') != std::string::npos || !plain, true) << text;
        ASSERT_EQ(format_settings(parse_settings_text(text), "\n"), text);
    }
}

TEST(SettingsParser, AgreesWithTheJsonLibraryOnValidFiles)
{
    const std::vector<std::string> documents = {
        R"({"BLANK_THRESHOLD": 0.95, "CHECK_INTERVAL": 1, "ZERO_SCORE_POSITION": [812, 604]})",
        R"({"a": [1, -2, 3.25, -0.0, 1e300, 2E-300, 18446744073709551615, -9223372036854775808]})",
        R"({"s": "\"\\\/\b\f\n\r\t\u0041\u00e9\u4e2d\ud834\udd1e", "t": true, "f": false, "n": null})",
        " \t\r\n[ { } , [ ] , { \"x\" : [ [ [ ] ] ] } ] \n",
        R"({"中文键": "值", "emoji": "😀", "nested": {"deep": {"deeper": [{"k": [0.1, 0.2]}]}}})",
    };
    for (const auto& document : documents) {
        const SettingsJson ours = parse_settings_text(document);
        const SettingsJson theirs = SettingsJson::parse(document);
        EXPECT_EQ(ours, theirs) << document;
        EXPECT_EQ(format_settings(ours, "\n"), format_settings(theirs, "\n")) << document;
    }
}

TEST(SettingsFormat, RefusesInvalidUtf8InChinese)
{
    // The library's own refusal is an English type_error; the writer's is a SettingsError.
    for (const SettingsJson& value : {SettingsJson("caf\xE9"), SettingsJson{{"caf\xE9", 1}}}) {
        const std::string message = error_of([&] { format_settings(value, "\n"); });
        EXPECT_NE(message.find("不是有效的 UTF-8"), std::string::npos) << message;
    }
}

TEST(SettingsFormat, UsesThePlatformLineBreak)
{
#ifdef _WIN32
    const std::string expected_break = "\r\n";
#else
    const std::string expected_break = "\n";
#endif
    ASSERT_EQ(native_line_break(), expected_break);
    const SettingsJson json = parse_settings_text(R"({"BLANK_THRESHOLD": 0.95, "ZERO_SCORE_POSITION": [1, 2]})");
    const std::string& b = expected_break;
    EXPECT_EQ(format_settings(json, native_line_break()),
              "{" + b + "    \"BLANK_THRESHOLD\": 0.95," + b + "    \"ZERO_SCORE_POSITION\": [" + b + "        1," + b +
                  "        2" + b + "    ]" + b + "}");
}

}  // namespace
}  // namespace blankwatch

namespace blankwatch {
namespace {

TEST(ShownText, EscapesWhatWouldCutOrBreakAMessageAndCutsALongText)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain", "Ctrl+Alt+P", "\"Ctrl+Alt+P\""},
        {"chinese_kept", "暂停键", "\"暂停键\""},
        {"nul", std::string("F8\0x", 4), "\"F8\\u0000x\""},
        {"line_breaks", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
        {"escape_and_del", "\x1b[31m\x7f", "\"\\u001b[31m\\u007f\""},
        {"c1_control", "x\xc2\x85" "y", "\"x\\u0085y\""},
        {"direction_override", "a\xe2\x80\xae" "b", "\"a\\u202eb\""},
        {"quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"forty_kept", std::string(40, 'x'), "\"" + std::string(40, 'x') + "\""},
        {"long_cut", std::string(10000, 'x'), "\"" + std::string(40, 'x') + "\"…（共 10000 个字符，只显示前 40 个）"},
        {"cut_counts_characters", std::string(20, 'x') + [] {
             std::string wide;
             for (int i = 0; i < 30; ++i) {
                 wide += "字";
             }
             return wide;
         }(),
         "\"" + std::string(20, 'x') + [] {
             std::string wide;
             for (int i = 0; i < 20; ++i) {
                 wide += "字";
             }
             return wide;
         }() + "\"…（共 50 个字符，只显示前 40 个）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown_text(c.text), c.shown);
    }
}

}  // namespace
}  // namespace blankwatch
