// The reader's table of the JSON library's causes, held against the library
// itself: an upgrade that rewords a message fails here, naming the row,
// instead of quietly turning a precise Chinese message into a vague one.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "settings/settings_syntax.h"

namespace blankwatch {
namespace {

struct CauseSample {
    std::string_view library_text;
    std::string document;
    std::string message;  // the reader's cause, with the place it points at
};

const std::vector<CauseSample>& samples()
{
    static const std::vector<CauseSample> table = {
        {"invalid literal", "[1, nul]", "第 1 行第 5 列，无法识别的值，应为 null 或其他 JSON 值"},
        {"invalid string: missing closing quote", "[\"ab", "第 1 行第 5 列，文件意外结束，字符串缺少结尾的双引号"},
        {"invalid string: control character", "[\"a\tb\"]", "第 1 行第 4 列，字符串中有未转义的控制字符 0x09"},
        {"invalid string: forbidden character after backslash", "[\"ab\\q\"]",
         "第 1 行第 5 列，字符串中有无效的转义序列"},
        {"invalid string: '\\u' must be followed by 4 hex digits", "[\"\\u12g4\"]",
         "第 1 行第 7 列，\\u 后应有四位十六进制数字"},
        {"invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF", "[\"x\\ud800\\u0041\"]",
         "第 1 行第 4 列，\\u 转义的高位代理项后缺少低位代理项"},
        {"invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF", "[\"xy\\udfff\"]",
         "第 1 行第 5 列，\\u 转义是单独的低位代理项，不是有效的字符"},
        {"invalid number; expected digit after '-'", "[1, -x]", "第 1 行第 5 列，数字的写法无效"},
        {"invalid number; expected digit after '.'", "[1, 2.]", "第 1 行第 5 列，数字的写法无效"},
        {"invalid number; expected '+', '-', or digit after exponent", "[1, 2e]", "第 1 行第 5 列，数字的写法无效"},
        {"invalid number; expected digit after exponent sign", "[1, 2e-]", "第 1 行第 5 列，数字的写法无效"},
    };
    return table;
}

std::string library_message(const std::string& document)
{
    try {
        const SettingsJson accepted = SettingsJson::parse(document);
        return "(the library accepted " + accepted.dump() + ")";
    } catch (const SettingsJson::parse_error& error) {
        return error.what();
    }
}

std::string reader_message(const std::string& document)
{
    try {
        const SettingsJson accepted = parse_settings_text(document);
        return "(the reader accepted " + accepted.dump() + ")";
    } catch (const SettingsError& error) {
        return error.what();
    }
}

TEST(SettingsLibraryCauses, EveryRowIsTheLibrarysOwnWordsAndReadsAsChinese)
{
    const auto rows = settings_syntax::library_causes();
    EXPECT_EQ(rows.size(), samples().size()) << "a row without a sample, or a sample without a row";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.library_text));
        const auto sample = std::find_if(samples().begin(), samples().end(),
                                         [&](const CauseSample& s) { return s.library_text == row.library_text; });
        ASSERT_NE(sample, samples().end()) << "no sample for this row";
        EXPECT_NE(library_message(sample->document).find(" - " + std::string(row.library_text)), std::string::npos)
            << library_message(sample->document);
        const std::string message = reader_message(sample->document);
        EXPECT_NE(message.find("不是有效的 JSON：" + sample->message), std::string::npos) << message;
        EXPECT_EQ(message.find("invalid"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace blankwatch
