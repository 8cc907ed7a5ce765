#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void reset()
    {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

std::string read_all(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

struct Output {
    DWORD exit_code = 0;
    std::string out;
    std::string err;
};

// Runs console_lines.exe (next to this test) with its stdout and stderr on pipes.
Output run_helper(const std::wstring& mode)
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"console_lines.exe";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
        !CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    std::wstring command = L"\"" + path + L"\" " + mode;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("CreateProcessW failed for " + utf16_to_utf8(path));
    }
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    // Our copies of the write ends must go, or the reads never see the end.
    out_write.reset();
    err_write.reset();

    Output output;
    std::thread err_reader([&] { output.err = read_all(err_read.get()); });
    output.out = read_all(out_read.get());
    err_reader.join();
    WaitForSingleObject(process_handle.get(), INFINITE);
    GetExitCodeProcess(process_handle.get(), &output.exit_code);
    return output;
}

TEST(ConsoleOnPipes, ChineseLinesArriveAsTheirExactUtf8BytesWithCrLf)
{
    const Output output = run_helper(L"lines");
    EXPECT_EQ(output.exit_code, 0u);
    EXPECT_EQ(output.out,
              "\xe8\xaf\xb7\xe7\x82\xb9\xe5\x87\xbb\xe5\xb1\x8f\xe5\xb9\x95\xe4\xb8\x8a\xe7\x9a\x84"
              "0\xe5\x88\x86\xe4\xbd\x8d\xe7\xbd\xae...\r\n"  // 请点击屏幕上的0分位置...
              "0\xe5\x88\x86\xe5\x9d\x90\xe6\xa0\x87\xe5\xb7\xb2\xe8\xae\xbe\xe7\xbd\xae\xe4\xb8\xba: "
              "(812, 604)\r\n"  // 0分坐标已设置为: (812, 604)
              "\r\n"
              "\xf0\xa0\x80\x8b ok\r\n");  // a character beyond the BMP
    EXPECT_EQ(output.err, "无法截取屏幕区域 (1, 2, 3, 4)：宽度和高度必须大于 0。\r\n");
}

TEST(ConsoleOnPipes, AMutedErrorStreamDropsWhatALibraryWritesAndComesBack)
{
    const Output output = run_helper(L"muted");
    EXPECT_EQ(output.exit_code, 0u);
    // The C runtime's text mode writes CR LF as well.
    EXPECT_EQ(output.err, "前\r\nC 运行库\r\n后\r\n");
}

TEST(ConsoleOnPipes, ALineLongerThanAnyPipeBufferArrivesWhole)
{
    const Output output = run_helper(L"long");
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
        expected += "空白卷";
    }
    expected += "\r\n";
    EXPECT_EQ(output.out.size(), expected.size());
    EXPECT_TRUE(output.out == expected);
}

TEST(ConsoleOnPipes, LinesOfTwoThreadsNeverMix)
{
    const Output output = run_helper(L"threads");
    std::multiset<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        expected.insert("空白卷数量: " + std::to_string(i));
        expected.insert("新的监控区域: " + std::to_string(i));
    }
    std::multiset<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end; (end = output.out.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
        lines.insert(output.out.substr(begin, end - begin));
    }
    EXPECT_EQ(begin, output.out.size()) << "text after the last line break";
    EXPECT_TRUE(lines == expected) << lines.size() << " lines";
}

std::string file_bytes(const std::wstring& path)
{
    std::string bytes;
    if (std::FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.append(buffer, got);
        }
        std::fclose(file);
    }
    return bytes;
}

// A window program's lines reach no console: the log keeps both streams' lines whole, each with its local time,
// after what an earlier run left, and begins anew once it has grown beyond 1 MB.
TEST(LogFile, KeepsEveryLineWithItsTimeAndBeginsAnewWhenLarge)
{
    const std::wstring log = L"console_lines-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    const std::string earlier = "2027-01-04 08:00:00 earlier run\r\n";
    if (std::FILE* file = _wfopen(log.c_str(), L"wb")) {
        std::fwrite(earlier.data(), 1, earlier.size(), file);
        std::fclose(file);
    }
    const auto run_logging = [&log] {
        const Output output = run_helper(L"log \"" + log + L"\"");
        EXPECT_EQ(output.exit_code, 0u);
        EXPECT_EQ(output.out, "0分坐标已设置为: (812, 604)\r\n") << "the pipe still gets its lines";
    };
    run_logging();
    const std::string time = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ";
    const std::regex logged(time + "0分坐标已设置为: \\(812, 604\\)\r\n" + time +
                            "无法截取屏幕区域 \\(1, 2, 3, 4\\)：宽度和高度必须大于 0。\r\n");
    std::string bytes = file_bytes(log);
    ASSERT_TRUE(bytes.starts_with(earlier)) << bytes;
    EXPECT_TRUE(std::regex_match(bytes.substr(earlier.size()), logged)) << bytes;

    if (std::FILE* file = _wfopen(log.c_str(), L"ab")) {
        const std::string filler(1100 * 1024, 'x');
        std::fwrite(filler.data(), 1, filler.size(), file);
        std::fclose(file);
    }
    run_logging();
    bytes = file_bytes(log);
    EXPECT_LT(bytes.size(), 1000u) << "the log was not begun anew";
    EXPECT_NE(bytes.find("0分坐标已设置为"), std::string::npos) << bytes;
    _wremove(log.c_str());
}

TEST(ConsoleOnConsole, ChineseLineShowsInTheConsoleAsItsCharacters)
{
    FreeConsole();
    if (!AllocConsole()) {
        GTEST_SKIP() << "no console can be created here";
    }
    Handle screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(screen.get(), INVALID_HANDLE_VALUE);
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, screen.get());

    CONSOLE_SCREEN_BUFFER_INFO before{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen.get(), &before));
    print_line("0分坐标已设置为: (812, 604)");
    CONSOLE_SCREEN_BUFFER_INFO after{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen.get(), &after));
    SetStdHandle(STD_OUTPUT_HANDLE, saved);

    std::wstring row(static_cast<std::size_t>(before.dwSize.X), L'\0');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen.get(), row.data(), static_cast<DWORD>(row.size()),
                                            {0, before.dwCursorPosition.Y}, &read));
    row.resize(read);
    const std::wstring text = row;
    EXPECT_EQ(utf16_to_utf8(text.substr(0, text.find_last_not_of(L' ') + 1)), "0分坐标已设置为: (812, 604)");
    EXPECT_EQ(after.dwCursorPosition.X, 0) << "the line break moves to the next line";
    EXPECT_EQ(after.dwCursorPosition.Y, before.dwCursorPosition.Y + 1);
    FreeConsole();
}

TEST(NativeLineBreak, IsCrLf)
{
    EXPECT_EQ(native_line_break(), "\r\n");
}

}  // namespace
}  // namespace blankwatch
