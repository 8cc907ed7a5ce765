// Every cause the reader names, with the place it points at: the whole message
// is compared, so a library upgrade that moves its position or a fault that
// falls through to a vaguer cause fails here, naming the document.

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace blankwatch {
namespace {

struct CauseSample {
    const char* name;
    std::string document;
    std::string message;  // after "不是有效的 JSON："
};

class SettingsSyntaxTest : public ::testing::TestWithParam<CauseSample> {};

TEST_P(SettingsSyntaxTest, NamesTheCauseAtItsPlace)
{
    const CauseSample& sample = GetParam();
    std::string message = "(the reader accepted it)";
    try {
        parse_settings_text(sample.document);
    } catch (const SettingsError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "设置文件 config.json 不是有效的 JSON：" + sample.message);
    // The library refuses the same documents: the reader is not stricter than JSON.
    EXPECT_FALSE(SettingsJson::accept(sample.document)) << sample.document;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SettingsSyntaxTest,
    ::testing::Values(
        CauseSample{"Nothing", " \n ", "第 2 行第 2 列，文件中没有任何内容，应为一个 JSON 对象"},
        CauseSample{"EndAfterComma", "{\"a\": 1,", "第 1 行第 9 列，文件意外结束，应为用双引号括起的键"},
        CauseSample{"EndInArray", "[\n  [1, 2]", "第 2 行第 9 列，文件意外结束，应为“,”或“]”"},
        CauseSample{"EndAfterKey", "{\"a\"", "第 1 行第 5 列，文件意外结束，应为“:”"},
        CauseSample{"EndAfterColon", "{\"a\":", "第 1 行第 6 列，文件意外结束，应为一个 JSON 值"},
        CauseSample{"EndInString", "[\"ab", "第 1 行第 5 列，文件意外结束，字符串缺少结尾的双引号"},
        CauseSample{"KeyExpected", "{\"a\": 1,\n 2: 3}", "第 2 行第 2 列，此处是“2”，应为用双引号括起的键"},
        CauseSample{"KeyOrBraceExpected", "{[]}", "第 1 行第 2 列，此处是“[”，应为用双引号括起的键或“}”"},
        CauseSample{"ColonExpected", "{\"a\" \"b\"}", "第 1 行第 6 列，此处是一个字符串，应为“:”"},
        CauseSample{"CommaOrBraceExpected", "{\"a\": 1 ]", "第 1 行第 9 列，此处是“]”，应为“,”或“}”"},
        CauseSample{"CommaOrBracketExpected", "[true false]", "第 1 行第 7 列，此处是“false”，应为“,”或“]”"},
        CauseSample{"ValueOrBracketExpected", "[,]", "第 1 行第 2 列，此处是“,”，应为一个 JSON 值或“]”"},
        CauseSample{"ValueExpected", "{\"a\": }", "第 1 行第 7 列，此处是“}”，应为一个 JSON 值"},
        CauseSample{"FullWidthCharacter", "[1，2]", "第 1 行第 3 列，此处是“，”，应为“,”或“]”"},
        CauseSample{"ControlCharacter", "[\x01]", "第 1 行第 2 列，此处是控制字符 0x01，应为一个 JSON 值或“]”"},
        CauseSample{"AfterTheValue", "{}\n[]", "第 2 行第 1 列，JSON 值结束后还有多余的内容"},
        CauseSample{"AfterANumber", "5]", "第 1 行第 2 列，JSON 值结束后还有多余的内容"},
        CauseSample{"WordAtTheEndAfterTheValue", "[]n", "第 1 行第 3 列，JSON 值结束后还有多余的内容"},
        // The library reads "12" of "12x" as the whole value and refuses the "x": the word is what is wrong.
        CauseSample{"BadWordAsTheValue", "12x", "第 1 行第 1 列，数字“12x”的写法无效"},
        CauseSample{"LeadingZeroAsTheValue", "01", "第 1 行第 1 列，数字不能以 0 开头后接其他数字"},
        CauseSample{"BadLiteral", "[1, nul]", "第 1 行第 5 列，无法识别的值“nul”，应为 true、false、null、数字或带双引号的字符串"},
        CauseSample{"UnknownWord", "[NaN]", "第 1 行第 2 列，无法识别的值“NaN”，应为 true、false、null、数字或带双引号的字符串"},
        CauseSample{"ControlInString", "[\"a\tb\"]", "第 1 行第 4 列，字符串中有未转义的控制字符 0x09"},
        CauseSample{"BadEscape", "[\"ab\\q\"]", "第 1 行第 5 列，字符串中有无效的转义序列"},
        CauseSample{"ShortUnicodeEscape", "[\"\\u12g4\"]", "第 1 行第 3 列，\\u 后应有四位十六进制数字"},
        CauseSample{"HighSurrogateAlone", "[\"x\\ud800\\u0041\"]",
                    "第 1 行第 10 列，\\u 转义的代理项不成对：高位代理项后应紧接低位代理项"},
        CauseSample{"HighSurrogateBeforeEscape", "[\"\\ud800\\n\"]",
                    "第 1 行第 9 列，\\u 转义的代理项不成对：高位代理项后应紧接低位代理项"},
        CauseSample{"HighSurrogateAtQuote", "[\"\\ud800\"]",
                    "第 1 行第 3 列，\\u 转义的代理项不成对：高位代理项后应紧接低位代理项"},
        CauseSample{"LowSurrogateAlone", "[\"xy\\udfff\"]",
                    "第 1 行第 5 列，\\u 转义的代理项不成对：高位代理项后应紧接低位代理项"},
        CauseSample{"MinusWithoutDigits", "[1, -x]", "第 1 行第 5 列，数字“-x”的写法无效"},
        CauseSample{"PointWithoutDigits", "[1, 2.]", "第 1 行第 5 列，数字“2.”的写法无效"},
        CauseSample{"ExponentWithoutDigits", "[1, 2e]", "第 1 行第 5 列，数字“2e”的写法无效"},
        CauseSample{"SignWithoutDigits", "[1, 2e-]", "第 1 行第 5 列，数字“2e-”的写法无效"},
        CauseSample{"TwoPoints", "[1.5.3]", "第 1 行第 2 列，数字“1.5.3”的写法无效"},
        // Long enough to overflow the stack of a recursive matcher.
        CauseSample{"LongBadNumber", "[1." + std::string(200000, '1') + "e]",
                    "第 1 行第 2 列，数字“1." + std::string(38, '1') + "…”的写法无效"},
        CauseSample{"LongValidNumber", "[1 0." + std::string(200000, '5') + "]",
                    "第 1 行第 4 列，此处是“0." + std::string(38, '5') + "…”，应为“,”或“]”"},
        CauseSample{"ExponentSign", "[1 1E+5]", "第 1 行第 4 列，此处是“1E+5”，应为“,”或“]”"},
        CauseSample{"LeadingZero", "[-012]", "第 1 行第 2 列，数字不能以 0 开头后接其他数字"},
        CauseSample{"Overflow", "[1, -1.5e999]", "第 1 行第 5 列，数字 -1.5e999 超出了双精度浮点数的范围"},
        CauseSample{"LongOverflow", "[1." + std::string(200000, '1') + "e999]",
                    "第 1 行第 2 列，数字 1." + std::string(38, '1') + "… 超出了双精度浮点数的范围"}),
    [](const auto& info) { return std::string(info.param.name); });

// The library itself has no limit; the writer and the destructor would recurse without one.
TEST(SettingsSyntax, NestingIsLimitedTo512Levels)
{
    const std::string deepest = "{\"a\":" + std::string(510, '[') + "{}" + std::string(510, ']') + "}";
    EXPECT_NO_THROW(parse_settings_text(deepest));
    const std::string too_deep = "{\"a\":\n" + std::string(511, '[') + "{}" + std::string(511, ']') + "}";
    try {
        parse_settings_text(too_deep);
        ADD_FAILURE() << "accepted";
    } catch (const SettingsError& error) {
        EXPECT_STREQ(error.what(), "设置文件 config.json 不是有效的 JSON：第 2 行第 512 列，数组和对象的嵌套超过 512 层");
    }
}

// Every edit of one byte in a sound file: the reader refuses exactly what the
// library refuses, reads the rest as the library does, and every refusal is
// ours, in Chinese, at a line and column inside the text.
TEST(SettingsSyntax, EveryOneByteEditIsReadOrRefusedAtAPlaceInTheText)
{
    const std::vector<std::string> documents = {
        "{\"BLANK_THRESHOLD\": 0.95, \"CHECK_INTERVAL\": 1,\n \"ZERO_SCORE_POSITION\": [812, -6e2]}",
        "{\"s\": \"a\\\"\\u00e9\\ud834\\udd1e\", \"t\": [true, false, null], \"名\": {}}",
    };
    const std::string bytes = "{}[],:\"\\ u0123456789abdefE.-+tnrl\t\n\x01";
    const std::regex place("^设置文件 config\\.json 不是有效的 JSON：第 ([0-9]+) 行第 ([0-9]+) 列，");
    int refused = 0;
    for (const std::string& document : documents) {
        std::vector<std::string> edits;
        for (std::size_t i = 0; i <= document.size(); ++i) {
            const std::string before = document.substr(0, i);
            const std::string after = i < document.size() ? document.substr(i + 1) : "";
            for (const char c : bytes) {
                edits.push_back(before + c + document.substr(i));
                edits.push_back(before + c + after);
            }
            edits.push_back(before + "，" + document.substr(i));
            edits.push_back(before + after);
        }
        for (const std::string& edit : edits) {
            if (SettingsJson::accept(edit)) {
                // A key written twice is refused, though it is valid JSON.
                try {
                    EXPECT_EQ(parse_settings_text(edit), SettingsJson::parse(edit)) << edit;
                } catch (const SettingsError& error) {
                    EXPECT_NE(std::string(error.what()).find("写了两次"), std::string::npos) << edit << "\n" << error.what();
                }
                continue;
            }
            std::string message = "(the reader accepted it)";
            try {
                parse_settings_text(edit);
            } catch (const SettingsError& error) {
                message = error.what();
            }
            try {
                static_cast<void>(SettingsJson(edit).dump());
            } catch (const SettingsJson::type_error&) {
                // A byte of a character was cut: the UTF-8 check, whose places have their own cases.
                EXPECT_NE(message.find("不是有效的 UTF-8 文本"), std::string::npos) << edit << "\n" << message;
                continue;
            }
            std::smatch found;
            ASSERT_TRUE(std::regex_search(message, found, place)) << edit << "\n" << message;
            // The place is a character of the text or its end, and never past the byte the library refused.
            std::size_t offset = 0;
            for (unsigned long line = 1, column = 1; offset <= edit.size(); ++offset) {
                if (offset < edit.size() && (edit[offset] & 0xC0) == 0x80) {
                    continue;
                }
                if (std::to_string(line) == found[1].str() && std::to_string(column) == found[2].str()) {
                    break;
                }
                line += offset < edit.size() && edit[offset] == '\n' ? 1 : 0;
                column = offset < edit.size() && edit[offset] == '\n' ? 1 : column + 1;
            }
            ASSERT_LE(offset, edit.size()) << edit << "\n" << message;
            try {
                const SettingsJson value = SettingsJson::parse(edit);
                ADD_FAILURE() << "the library accepted " << value.dump();
            } catch (const SettingsJson::parse_error& error) {
                EXPECT_LE(offset, error.byte - 1) << edit << "\n" << message;
            } catch (const SettingsJson::out_of_range&) {
                // A number beyond a double: the library gives no place.
            }
            for (const char* english : {"error", "expected", "invalid", "literal", "parsing", "syntax", "last read"}) {
                EXPECT_EQ(message.find(english), std::string::npos) << edit << "\n" << message;
            }
            ++refused;
        }
    }
    EXPECT_GT(refused, 1000);  // the edits reach the faults, not only harmless places
}

}  // namespace
}  // namespace blankwatch
