// Prints known lines through the console functions, for test_win_console to
// read through pipes.
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/process.h"

namespace {

std::string long_line()
{
    std::string line;
    for (int i = 0; i < 40000; ++i) {
        line += "空白卷";
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "lines") {
        blankwatch::print_line("请点击屏幕上的0分位置...");
        blankwatch::print_error_line("无法截取屏幕区域 (1, 2, 3, 4)：宽度和高度必须大于 0。");
        blankwatch::print_line("0分坐标已设置为: (812, 604)");
        blankwatch::print_line("");
        blankwatch::print_line("𠀋 ok");
        return 0;
    }
    if (mode == "log" && argc > 2) {
        blankwatch::keep_log_file(argv[2]);
        blankwatch::print_line("0分坐标已设置为: (812, 604)");
        blankwatch::print_error_line("无法截取屏幕区域 (1, 2, 3, 4)：宽度和高度必须大于 0。");
        return 0;
    }
    if (mode == "long") {
        blankwatch::print_line(long_line());
        return 0;
    }
    if (mode == "threads") {
        auto print = [](std::string_view text) {
            for (int i = 0; i < 300; ++i) {
                blankwatch::print_line(std::string(text) + std::to_string(i));
            }
        };
        std::thread worker(print, "空白卷数量: ");
        print("新的监控区域: ");
        worker.join();
        return 0;
    }
    if (mode == "muted") {
        // As libpng does: straight to the C runtime's stderr, around the program's own lines.
        blankwatch::print_error_line("前");
        blankwatch::with_error_stream_muted([] { std::fputs("libpng error: Read Error\n", stderr); });
        std::fputs("C 运行库\n", stderr);
        std::fflush(stderr);
        blankwatch::print_error_line("后");
        return 0;
    }
    return 2;
}
