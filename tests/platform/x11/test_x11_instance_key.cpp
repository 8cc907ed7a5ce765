#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/x11/display_key.h"
#include "x11_test_support.h"

namespace blankwatch {
namespace {

using testing::EnvOverride;

struct KeyCase {
    const char* display;
    const char* key;
};

// Rows with the same key are one desktop; every other pair must differ.
const std::vector<KeyCase> key_cases = {
    {":0", "x11-local-0"},
    {":0.0", "x11-local-0"},
    {":0.1", "x11-local-0"},
    {"unix:0", "x11-local-0"},
    {"unix:0.1", "x11-local-0"},
    {"UNIX:0", "x11-local-0"},
    {":00", "x11-local-0"},
    {"unix/:0", "x11-local-0"},
    {"local/myhost:0.0", "x11-local-0"},
    {"/tmp/.X11-unix/X0", "x11-local-0"},
    {"/tmp/.X11-unix/X0.1", "x11-local-0"},
    {":1", "x11-local-1"},
    {":10.0", "x11-local-10"},
    {"unix:10", "x11-local-10"},
    {"host:0", "x11-tcp-host-0"},
    {"HOST:0.1", "x11-tcp-host-0"},
    {"tcp/host:0", "x11-tcp-host-0"},
    {"host::0", "x11-tcp-host-0"},
    {"host:1", "x11-tcp-host-1"},
    {"localhost:10.0", "x11-tcp-localhost-10"},
    {"my-pc.example.org:0", "x11-tcp-my_2Dpc.example.org-0"},
    {"my_pc:0", "x11-tcp-my_5Fpc-0"},
    {"[::1]:0", "x11-tcp-_3A_3A1-0"},
    {"::1:0", "x11-tcp-_3A_3A1-0"},
    {"/private/tmp/com.apple.launchd.Ab1/org.xquartz:0",
     "x11-path-_2Fprivate_2Ftmp_2Fcom.apple.launchd.Ab1_2Forg.xquartz_3A0"},
};

TEST(DisplayKey, EachDisplayNameGivesTheKeyOfItsServer)
{
    for (const KeyCase& c : key_cases) {
        EXPECT_EQ(instance_key_for_display(c.display), std::optional<std::string>(c.key)) << c.display;
    }
}

TEST(DisplayKey, KeysAreFileNamesAndDifferentServersNeverShareOne)
{
    for (const KeyCase& a : key_cases) {
        const std::optional<std::string> key = instance_key_for_display(a.display);
        ASSERT_TRUE(key) << a.display;
        EXPECT_TRUE(std::all_of(key->begin(), key->end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_' || c == '-';
        })) << *key;
        for (const KeyCase& b : key_cases) {
            if (std::string(a.key) != b.key) {
                EXPECT_NE(key, instance_key_for_display(b.display)) << a.display << " and " << b.display;
            }
        }
    }
}

TEST(DisplayKey, WhatIsNoDisplayNameHasNoKey)
{
    for (const char* display : {"", "0", ":", ":x", ":0.", ":0.x", "host", "host:-1", "host:0x", ":0 "}) {
        EXPECT_EQ(instance_key_for_display(display), std::nullopt) << '"' << display << '"';
    }
}

TEST(DesktopInstanceKey, NamesTheDisplayOfTheEnvironment)
{
    {
        EnvOverride display("DISPLAY", "unix:7.1");
        EXPECT_EQ(desktop_instance_key(), "x11-local-7");
    }
    for (const char* unset_or_empty : {static_cast<const char*>(nullptr), ""}) {
        EnvOverride display("DISPLAY", unset_or_empty);
        try {
            desktop_instance_key();
            ADD_FAILURE() << "a key without a display";
        } catch (const PlatformError& error) {
            EXPECT_NE(std::string(error.what()).find("没有设置 DISPLAY 环境变量"), std::string::npos) << error.what();
        }
    }
    EnvOverride display("DISPLAY", "nonsense");
    try {
        desktop_instance_key();
        ADD_FAILURE() << "a key for a name that is no display";
    } catch (const PlatformError& error) {
        EXPECT_NE(std::string(error.what()).find("\"nonsense\" 不是有效的 X 显示名"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace blankwatch
