#include "calibrate/calibrate_command.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <exception>
#include <system_error>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include "app/settings.h"
#include "calibrate/page_image.h"
#include "calibrate/threshold_advice.h"
#include "monitor/blank_detector.h"
#include "platform/console.h"

namespace blankwatch {

namespace {

constexpr int EXIT_FILE_FAILURE = 1;
constexpr int EXIT_USAGE = 2;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

std::string ratio_text(double ratio)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, ratio, std::chars_format::fixed, 9);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

const char* verdict_text(bool blank) { return blank ? "空白" : "非空白"; }

struct MeasuredPage {
    QString path;
    MarkCount count;
};

std::string page_line(const MeasuredPage& page, double threshold)
{
    return utf8(page.path) + "\t" + std::to_string(page.count.marked) + "\t" +
           std::to_string(page.count.total) + "\t" + ratio_text(page.count.ratio) + "\t" +
           verdict_text(is_blank_ratio(page.count.ratio, threshold));
}

// Measures each file; a file that can't be read is reported and left out.
std::vector<MeasuredPage> measure(const QStringList& paths, int& failures)
{
    std::vector<MeasuredPage> pages;
    for (const QString& path : paths) {
        try {
            const QImage image = load_page_image(path);
            pages.push_back({path, count_page_marks(image)});
        } catch (const PageImageError& error) {
            print_error_line(error.what());
            ++failures;
        }
    }
    return pages;
}

bool has_page_suffix(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "bmp";
}

// The page files directly inside a folder, sorted by name. Prints why it has none.
std::optional<QStringList> page_files_in(const QString& folder, const char* option)
{
    const QFileInfo info(folder);
    if (!info.exists()) {
        print_error_line(std::string(option) + " 指定的文件夹不存在: " + utf8(folder));
        return std::nullopt;
    }
    if (!info.isDir()) {
        print_error_line(std::string(option) + " 需要文件夹，而这不是文件夹: " + utf8(folder));
        return std::nullopt;
    }
    const QDir dir(folder);
    if (!dir.isReadable()) {
        print_error_line(std::string(option) + " 指定的文件夹无法读取: " + utf8(folder));
        return std::nullopt;
    }
    // Unreadable files are kept, so that each one is reported rather than passed over.
    QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    QStringList pages;
    for (const QString& name : names) {
        const QString path = QDir::toNativeSeparators(dir.filePath(name));
        if (has_page_suffix(name)) {
            pages.append(path);
        } else {
            print_error_line("已跳过（扩展名不是 .png、.jpg、.jpeg 或 .bmp）: " + utf8(path));
        }
    }
    if (pages.isEmpty()) {
        print_error_line(std::string(option) + " 指定的文件夹中没有 PNG、JPEG 或 BMP 图像: " +
                         utf8(folder));
        return std::nullopt;
    }
    return pages;
}

std::vector<double> ratios_of(const std::vector<MeasuredPage>& pages)
{
    std::vector<double> ratios;
    ratios.reserve(pages.size());
    for (const MeasuredPage& page : pages) {
        ratios.push_back(page.count.ratio);
    }
    return ratios;
}

std::string ratio_and_path(const MeasuredPage& page)
{
    return ratio_text(page.count.ratio) + "（" + utf8(page.path) + "）";
}

void print_report(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                  double threshold, const std::string& threshold_source)
{
    const ThresholdAdvice advice = advise_threshold(ratios_of(blank), ratios_of(marked));
    print_line("空白卷中最大的比例: " + ratio_and_path(blank[advice.largest_blank]));
    print_line("作答卷中最小的比例: " + ratio_and_path(marked[advice.smallest_marked]));

    if (advice.suggested) {
        print_line("建议 BLANK_THRESHOLD: " + advice.suggested->text);
        print_line("（比例小于 1 − " + advice.suggested->text +
                   " 时判为空白：以上每张空白卷都判为空白，每张作答卷都判为非空白）");
    } else {
        print_line("没有一个 BLANK_THRESHOLD 能把两组分开：有作答卷的比例不大于空白卷中最大的比例。");
        print_line("若取 BLANK_THRESHOLD " + advice.all_blank.text + "（每张空白卷都判为空白），以下 " +
                   std::to_string(advice.false_zeros.size()) +
                   " 张作答卷会被误判为空白、被点 0 分:");
        for (std::size_t index : advice.false_zeros) {
            print_line(utf8(marked[index].path) + "\t" + ratio_text(marked[index].count.ratio));
        }
        print_line("若取 BLANK_THRESHOLD " + advice.no_false_zero.text +
                   "（每张作答卷都判为非空白），" + std::to_string(blank.size()) + " 张空白卷中有 " +
                   std::to_string(advice.missed_blanks.size()) +
                   " 张不会被判为空白，需要手动给 0 分。");
        print_line("把作答卷误判为 0 分会伤害学生，宁可漏判空白卷。");
    }

    std::size_t blank_hits = 0;
    for (const MeasuredPage& page : blank) {
        blank_hits += is_blank_ratio(page.count.ratio, threshold) ? 1 : 0;
    }
    std::size_t false_zeros = 0;
    for (const MeasuredPage& page : marked) {
        false_zeros += is_blank_ratio(page.count.ratio, threshold) ? 1 : 0;
    }
    print_line("按当前的 BLANK_THRESHOLD " + threshold_text(threshold) + "（" + threshold_source +
               "）: " + std::to_string(blank.size()) + " 张空白卷中 " + std::to_string(blank_hits) +
               " 张判为空白，" + std::to_string(marked.size()) + " 张作答卷中 " +
               std::to_string(false_zeros) + " 张判为空白。");
    if (false_zeros > 0) {
        print_line("警告: 按当前的 BLANK_THRESHOLD，有 " + std::to_string(false_zeros) +
                   " 张作答卷会被误判为 0 分。");
    }
}

}  // namespace

std::string calibrate_usage()
{
    return "用法:\n"
           "  blankwatch-calibrate [--threshold T] 图像...\n"
           "  blankwatch-calibrate [--threshold T] --blank 空白卷文件夹 --marked 作答卷文件夹\n"
           "\n"
           "按 blankwatch 判断空白卷的同一方法，测量截图中标记像素所占的比例。\n"
           "每张图像输出一行，以制表符分隔：路径、标记像素数、总像素数、比例（9 位小数）、\n"
           "按阈值 T 的判断（“空白”或“非空白”）。比例小于 1 − T 时判为空白。\n"
           "\n"
           "选项:\n"
           "  --threshold T      以 T 作为 BLANK_THRESHOLD；不给出时读取当前目录下\n"
           "                     config.json 中的 BLANK_THRESHOLD\n"
           "  --blank 文件夹     只放空白卷截图的文件夹\n"
           "  --marked 文件夹    只放作答卷截图的文件夹；与 --blank 一起给出时，输出两组的\n"
           "                     比例范围，能分开时给出“建议 BLANK_THRESHOLD”\n"
           "  --help             显示本说明\n"
           "  --                 其后的参数都当作图像路径\n"
           "\n"
           "支持 PNG、JPEG、BMP 图像。文件夹中只读取扩展名为 .png、.jpg、.jpeg、.bmp 的文件，\n"
           "不进入子文件夹。截图应只包含监控区域，大小与框选的区域相同。\n"
           "\n"
           "退出状态: 0 全部完成；1 有文件或文件夹无法使用，或无法读取 BLANK_THRESHOLD；\n"
           "2 命令行有误。";
}

CalibrateOptions parse_calibrate_options(const QStringList& arguments)
{
    CalibrateOptions options;
    bool options_end = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options_end || !argument.startsWith('-') || argument == "-") {
            options.images.append(argument);
            continue;
        }
        if (argument == "--") {
            options_end = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument != "--threshold" && argument != "--blank" && argument != "--marked") {
            throw UsageError("未知选项: " + utf8(argument));
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError("选项 " + utf8(argument) + " 缺少取值");
        }
        const QString value = arguments[++i];
        if (argument == "--threshold") {
            if (options.threshold) {
                throw UsageError("选项 --threshold 只能给出一次");
            }
            options.threshold = parse_threshold(utf8(value));
            if (!options.threshold) {
                throw UsageError("--threshold 的取值不是有效的数字: " + utf8(value));
            }
        } else {
            std::optional<QString>& folder =
                argument == "--blank" ? options.blank_folder : options.marked_folder;
            if (folder) {
                throw UsageError("选项 " + utf8(argument) + " 只能给出一次");
            }
            folder = value;
        }
    }
    if (options.help) {
        return options;
    }
    if (options.blank_folder.has_value() != options.marked_folder.has_value()) {
        throw UsageError("--blank 和 --marked 必须一起给出");
    }
    if (options.blank_folder && !options.images.isEmpty()) {
        throw UsageError("不能在 --blank/--marked 之外再给出图像: " + utf8(options.images.front()));
    }
    if (!options.blank_folder && options.images.isEmpty()) {
        throw UsageError("没有给出图像");
    }
    return options;
}

int run_calibrate(const QStringList& arguments)
{
    CalibrateOptions options;
    try {
        options = parse_calibrate_options(arguments);
    } catch (const UsageError& error) {
        print_error_line(error.what());
        print_error_line("用 blankwatch-calibrate --help 查看用法。");
        return EXIT_USAGE;
    }
    if (options.help) {
        print_line(calibrate_usage());
        return 0;
    }

    double threshold = 0.0;
    std::string threshold_source = "由 --threshold 给出";
    if (options.threshold) {
        threshold = *options.threshold;
    } else {
        try {
            threshold = take_run_settings(load_settings()).blank_threshold;
            threshold_source = "来自 config.json";
        } catch (const SettingsError& error) {
            print_error_line(error.what());
            print_error_line("可以用 --threshold T 直接给出阈值。");
            return EXIT_FILE_FAILURE;
        }
    }

    int failures = 0;
    if (!options.blank_folder) {
        for (const MeasuredPage& page : measure(options.images, failures)) {
            print_line(page_line(page, threshold));
        }
        return failures == 0 ? 0 : EXIT_FILE_FAILURE;
    }

    const auto blank_files = page_files_in(*options.blank_folder, "--blank");
    const auto marked_files = page_files_in(*options.marked_folder, "--marked");
    if (!blank_files || !marked_files) {
        return EXIT_FILE_FAILURE;
    }
    print_line("空白卷（" + utf8(*options.blank_folder) + "）:");
    const std::vector<MeasuredPage> blank = measure(*blank_files, failures);
    for (const MeasuredPage& page : blank) {
        print_line(page_line(page, threshold));
    }
    print_line("作答卷（" + utf8(*options.marked_folder) + "）:");
    const std::vector<MeasuredPage> marked = measure(*marked_files, failures);
    for (const MeasuredPage& page : marked) {
        print_line(page_line(page, threshold));
    }
    if (blank.empty() || marked.empty()) {
        print_error_line(std::string(blank.empty() ? "--blank" : "--marked") +
                         " 指定的文件夹中没有一张图像能够读取，无法比较两组。");
        return EXIT_FILE_FAILURE;
    }
    print_report(blank, marked, threshold, threshold_source);
    if (failures > 0) {
        print_line("注意: 有 " + std::to_string(failures) +
                   " 个文件无法读取（见错误输出），以上结果不包含它们。");
        return EXIT_FILE_FAILURE;
    }
    return 0;
}

}  // namespace blankwatch
