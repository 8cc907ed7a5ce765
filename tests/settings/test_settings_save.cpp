#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "platform/process.h"
#include "settings_fixtures/temp_working_dir.h"
#include "settings_fixtures/unprivileged.h"

namespace blankwatch {
namespace {

namespace fs = std::filesystem;

class SettingsSaveTest : public testing::TempWorkingDir {
protected:
    static std::string lines(const std::vector<std::string>& parts)
    {
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text += parts[i];
            if (i + 1 < parts.size()) {
                text += native_line_break();
            }
        }
        return text;
    }

    static std::set<std::string> names_in(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Qt's error strings are English; none may reach the user.
    static void expect_no_english(const std::string& message)
    {
        std::string rest = message;
        // The file is named in full: its folder is the machine's, not a message.
        const std::string file = settings_file_in_full();
        for (std::size_t at; (at = rest.find(file)) != std::string::npos;) {
            rest.erase(at, file.size());
        }
        for (std::size_t at; (at = rest.find("config.json")) != std::string::npos;) {
            rest.erase(at, 11);
        }
        EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            << message;
    }

    static std::string save_error(const ScreenPoint& point)
    {
        try {
            save_zero_score_position(point);
        } catch (const SettingsError& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(SettingsSaveTest, AppendsAnAbsentPointLastInTheFileLayout)
{
    write_bytes("config.json", "{\"BLANK_THRESHOLD\":0.950,\"CHECK_INTERVAL\":1}");
    save_zero_score_position({812, 604});
    EXPECT_EQ(read_bytes("config.json"), lines({"{",
                                                "    \"BLANK_THRESHOLD\": 0.95,",
                                                "    \"CHECK_INTERVAL\": 1,",
                                                "    \"ZERO_SCORE_POSITION\": [",
                                                "        812,",
                                                "        604",
                                                "    ]",
                                                "}"}));
    EXPECT_EQ(names_in(dir()), std::set<std::string>{"config.json"});
}

TEST_F(SettingsSaveTest, OtherMembersKeepValuesAndOrderOverTenRewrites)
{
    const std::string original = R"({
  "title": "第一次月考 \"数学\" a/b\\c",
  "BLANK_THRESHOLD": 0.950,
  "big": 123456789012345678901234567890,
  "ZERO_SCORE_POSITION": [1, 2],
  "tiny": 1.5e-5,
  "whole": 1.0,
  "nested": {"list": [[], {}, [1, {"k": null}]], "flag": false},
  "CHECK_INTERVAL": 2
})";
    write_bytes("config.json", original);
    const SettingsJson before = parse_settings_text(original);
    for (int i = 0; i < 10; ++i) {
        const ScreenPoint point{100 + i, -7 * i};
        save_zero_score_position(point);
        const SettingsJson after = parse_settings_text(read_bytes("config.json"));
        ASSERT_EQ(after.size(), before.size());
        auto old_member = before.begin();
        for (auto member = after.begin(); member != after.end(); ++member, ++old_member) {
            ASSERT_EQ(member.key(), old_member.key()) << "rewrite " << i;
            if (member.key() == "ZERO_SCORE_POSITION") {
                EXPECT_EQ(member.value(), SettingsJson::array({point.x, point.y}));
            } else {
                EXPECT_EQ(member.value(), old_member.value()) << member.key();
                EXPECT_EQ(member.value().type(), old_member.value().type()) << member.key();
            }
        }
        EXPECT_EQ(take_watch_settings(after).zero_score_position, point);
    }
    EXPECT_EQ(read_bytes("config.json"),
              lines({"{",
                     "    \"title\": \"第一次月考 \\\"数学\\\" a/b\\\\c\",",
                     "    \"BLANK_THRESHOLD\": 0.95,",
                     "    \"big\": 123456789012345678901234567890,",
                     "    \"ZERO_SCORE_POSITION\": [",
                     "        109,",
                     "        -63",
                     "    ],",
                     "    \"tiny\": 1.5e-05,",
                     "    \"whole\": 1.0,",
                     "    \"nested\": {",
                     "        \"list\": [",
                     "            [],",
                     "            {},",
                     "            [",
                     "                1,",
                     "                {",
                     "                    \"k\": null",
                     "                }",
                     "            ]",
                     "        ],",
                     "        \"flag\": false",
                     "    },",
                     "    \"CHECK_INTERVAL\": 2",
                     "}"}));
}

TEST_F(SettingsSaveTest, KeepsEditsMadeWhileRunning)
{
    write_bytes("config.json", R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})");
    save_zero_score_position({1, 1});
    write_bytes("config.json", R"({"BLANK_THRESHOLD": 0.8, "CHECK_INTERVAL": 3, "ZERO_SCORE_POSITION": [1, 1]})");
    save_zero_score_position({2, 2});
    const WatchSettings values = take_watch_settings(parse_settings_text(read_bytes("config.json")));
    EXPECT_EQ(values.rule.blank_threshold, 0.8);
    EXPECT_EQ(values.check_interval, 3.0);
    EXPECT_EQ(values.zero_score_position, (ScreenPoint{2, 2}));
}

TEST_F(SettingsSaveTest, NeverAddsTheOptionalKeys)
{
    // Their defaults live in the program, so a file written by an older
    // version keeps following them; a file that names them keeps its values.
    write_bytes("config.json", R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})");
    save_zero_score_position({1, 2});
    save_zero_score_position({3, 4});
    const SettingsJson without = parse_settings_text(read_bytes("config.json"));
    EXPECT_EQ(without, parse_settings_text(R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1,
                                               "ZERO_SCORE_POSITION": [3, 4]})"));

    const std::string given = R"({"MARK_WINDOW_LIMIT": 0.3, "BLANK_THRESHOLD": 0.9, "SETTLE_TIME": 2.0,
                                  "CHECK_INTERVAL": 1, "MARK_WINDOW": 24})";
    write_bytes("config.json", given);
    save_zero_score_position({5, 6});
    const WatchSettings values = take_watch_settings(parse_settings_text(read_bytes("config.json")));
    EXPECT_EQ(values.settle_time, 2.0);
    EXPECT_EQ(values.rule.mark_window, 24);
    EXPECT_EQ(values.rule.mark_window_limit, 0.3);
    SettingsJson expected = parse_settings_text(given);
    expected["ZERO_SCORE_POSITION"] = SettingsJson::array({5, 6});
    EXPECT_EQ(format_settings(parse_settings_text(read_bytes("config.json")), "\n"), format_settings(expected, "\n"));
}

TEST_F(SettingsSaveTest, RewritesAnObjectWithoutTheRequiredKeys)
{
    // Only the point is this writer's business; missing keys stop the next start, not the save.
    write_bytes("config.json", R"({"ZERO_SCORE_POSITION": "bad"})");
    save_zero_score_position({3, 4});
    EXPECT_EQ(parse_settings_text(read_bytes("config.json")),
              parse_settings_text(R"({"ZERO_SCORE_POSITION": [3, 4]})"));
}

struct SaveFailure {
    const char* name;
    std::string bytes;  // empty: no file at all
    std::string cause;
};

class SettingsSaveFailureTest : public SettingsSaveTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SettingsSaveFailureTest, LeavesTheFileByteForByte)
{
    if (!GetParam().bytes.empty()) {
        write_bytes("config.json", GetParam().bytes);
    }
    const std::string message = save_error({5, 6});
    EXPECT_NE(message.find("0分坐标未能保存"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().cause), std::string::npos) << message;
    if (GetParam().bytes.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status("config.json")));
        EXPECT_TRUE(names_in(dir()).empty());
    } else {
        EXPECT_EQ(read_bytes("config.json"), GetParam().bytes);
        EXPECT_EQ(names_in(dir()), std::set<std::string>{"config.json"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SettingsSaveFailureTest,
    ::testing::Values(SaveFailure{"Deleted", "", "找不到"},
                      SaveFailure{"InvalidJson", "{\"BLANK_THRESHOLD\": 0.9,\n}", "不是有效的 JSON"},
                      SaveFailure{"Truncated", "{\"BLANK_THRESHOLD\": 0.9", "文件意外结束"},
                      SaveFailure{"Bom", "\xEF\xBB\xBF{\"BLANK_THRESHOLD\": 0.9}", "字节顺序标记"},
                      SaveFailure{"NotUtf8", "{\"a\": \"\xC3\x28\"}", "UTF-8"},
                      SaveFailure{"Array", "[812, 604]", "不是一个 JSON 对象"},
                      SaveFailure{"String", "\"config\"", "不是一个 JSON 对象"},
                      SaveFailure{"Empty", " \n", "没有任何内容"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsSaveTest, FolderThatCannotBeWrittenLeavesTheFile)
{
    const std::string bytes = R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})";
    write_bytes("config.json", bytes);
    // Readable and searchable by everyone, writable by no one.
    fs::permissions(dir(), fs::perms(0555));
    const auto message = testing::run_as_unprivileged_user([] { return save_error({5, 6}); });
    fs::permissions(dir(), fs::perms::owner_all, fs::perm_options::add);
    if (!message) {
        GTEST_SKIP() << "running as root and cannot switch to the user nobody";
    }
    EXPECT_NE(message->find("临时文件"), std::string::npos) << *message;
    EXPECT_NE(message->find("不能在这个文件夹中写入"), std::string::npos) << *message;
    expect_no_english(*message);
    EXPECT_EQ(read_bytes("config.json"), bytes);
    EXPECT_EQ(names_in(dir()), std::set<std::string>{"config.json"});
}

TEST_F(SettingsSaveTest, ReadOnlyFileInAWritableFolderIsNamedAsTheCause)
{
    const std::string bytes = R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})";
    write_bytes("config.json", bytes);
    fs::permissions("config.json", fs::perms(0444));
    fs::permissions(dir(), fs::perms(0777));
    const auto message = testing::run_as_unprivileged_user([] { return save_error({5, 6}); });
    if (!message) {
        GTEST_SKIP() << "running as root and cannot switch to the user nobody";
    }
    EXPECT_NE(message->find("0分坐标未能保存"), std::string::npos) << *message;
    EXPECT_NE(message->find("文件本身不允许写入"), std::string::npos) << *message;
    EXPECT_EQ(message->find("文件夹中写入"), std::string::npos) << *message;
    expect_no_english(*message);
    EXPECT_EQ(read_bytes("config.json"), bytes);
    EXPECT_EQ(names_in(dir()), std::set<std::string>{"config.json"});
}

TEST_F(SettingsSaveTest, KeepsThePermissions)
{
    for (const auto mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
        write_bytes("config.json", R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})");
        fs::permissions("config.json", mode);
        save_zero_score_position({7, 8});
        EXPECT_EQ(fs::status("config.json").permissions(), mode);
        EXPECT_NE(read_bytes("config.json").find("ZERO_SCORE_POSITION"), std::string::npos);
    }
}

TEST_F(SettingsSaveTest, SymbolicLinkStaysALinkAndItsTargetIsUpdated)
{
    fs::create_directories("real/deeper");
    write_bytes("real/deeper/settings.json", R"({"BLANK_THRESHOLD": 0.9, "CHECK_INTERVAL": 1})");
    fs::permissions("real/deeper/settings.json", fs::perms(0640));
    // A relative link to a relative link: each resolves against its own folder.
    fs::create_symlink("deeper/settings.json", "real/link.json");
    fs::create_symlink("real/link.json", "config.json");
    save_zero_score_position({9, 10});

    EXPECT_TRUE(fs::is_symlink("config.json"));
    EXPECT_EQ(fs::read_symlink("config.json"), fs::path("real/link.json"));
    EXPECT_TRUE(fs::is_symlink("real/link.json"));
    EXPECT_EQ(fs::read_symlink("real/link.json"), fs::path("deeper/settings.json"));
    EXPECT_EQ(take_watch_settings(load_settings()).zero_score_position, (ScreenPoint{9, 10}));
    EXPECT_EQ(fs::status("real/deeper/settings.json").permissions(), fs::perms(0640));
    EXPECT_EQ(names_in(dir()), (std::set<std::string>{"config.json", "real"}));
    EXPECT_EQ(names_in(dir() / "real"), (std::set<std::string>{"deeper", "link.json"}));
    EXPECT_EQ(names_in(dir() / "real/deeper"), std::set<std::string>{"settings.json"});
}

TEST_F(SettingsSaveTest, SymbolicLinkLoopIsReported)
{
    fs::create_symlink("b.json", "config.json");
    fs::create_symlink("config.json", "b.json");
    EXPECT_NE(save_error({1, 2}).find("0分坐标未能保存"), std::string::npos);
    EXPECT_EQ(fs::read_symlink("config.json"), fs::path("b.json"));
}

// A tiny tmpfs, mounted for one test and always unmounted.
class FullDiskTest : public SettingsSaveTest {
protected:
    void SetUp() override
    {
        SettingsSaveTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        disk_ = dir() / "disk";
        fs::create_directory(disk_);
        if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=12k,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted_ = true;
        fs::current_path(disk_);
    }

    void TearDown() override
    {
        fs::current_path(dir());
        if (mounted_) {
            umount2(disk_.c_str(), MNT_DETACH);
        }
        SettingsSaveTest::TearDown();
    }

    // Writes until the file system refuses; returns the bytes that fit.
    static std::size_t fill_disk(const char* name)
    {
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        const std::string block(512, 'x');
        std::size_t total = 0;
        while (true) {
            const ssize_t written = ::write(fd, block.data(), block.size());
            if (written <= 0) {
                EXPECT_EQ(errno, ENOSPC);
                break;
            }
            total += static_cast<std::size_t>(written);
        }
        ::close(fd);
        return total;
    }

    fs::path disk_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, KeepsTheOldBytesWhenTheDiskIsFull)
{
    std::string original = "{\n    \"BLANK_THRESHOLD\": 0.95,\n    \"CHECK_INTERVAL\": 1,\n    \"note\": \"";
    original += std::string(3000, 'n');
    original += "\",\n    \"ZERO_SCORE_POSITION\": [\n        1,\n        2\n    ]\n}";
    write_bytes("config.json", original);
    ASSERT_GT(fill_disk("filler"), 0u);

    const std::string message = save_error({812, 604});
    EXPECT_NE(message.find("写入新内容失败：磁盘已满"), std::string::npos) << message;
    expect_no_english(message);
    const std::string after = read_bytes("config.json");
    EXPECT_EQ(after.size(), original.size());
    EXPECT_TRUE(after == original) << "config.json changed on the full disk";
    EXPECT_EQ(names_in(disk_), (std::set<std::string>{"config.json", "filler"}));

    // With room again the same save goes through: the failure was the full disk.
    fs::remove("filler");
    save_zero_score_position({812, 604});
    EXPECT_EQ(take_watch_settings(load_settings()).zero_score_position, (ScreenPoint{812, 604}));
}

}  // namespace
}  // namespace blankwatch
