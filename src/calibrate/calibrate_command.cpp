#include "calibrate/calibrate_command.h"

#include <algorithm>
#include <vector>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "settings/settings.h"
#include "calibrate/calibrate_report.h"
#include "calibrate/calibrate_settings.h"
#include "calibrate/misfiled_pages.h"
#include "calibrate/page_batch.h"
#include "calibrate/threshold_advice.h"
#include "platform/process.h"

namespace blankwatch {

namespace {

constexpr int EXIT_FILE_FAILURE = 1;
constexpr int EXIT_USAGE = 2;
constexpr int MAX_PAGE_THREADS = 256;

int threads_of(const CalibrateOptions& options) { return options.threads.value_or(default_page_threads()); }

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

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

void take_value(CalibrateOptions& options, const QString& option, const QString& value)
{
    const auto once = [&option](bool given) {
        if (given) {
            throw UsageError("选项 " + utf8(option) + " 只能给出一次");
        }
    };
    if (option == "--threshold" || option == "--window-limit") {
        std::optional<double>& target = option == "--threshold" ? options.threshold : options.mark_window_limit;
        once(target.has_value());
        target = parse_threshold(utf8(value));
        if (!target) {
            throw UsageError(utf8(option) + " 的取值不是有效的数字: " + utf8(value));
        }
    } else if (option == "--window") {
        once(options.mark_window.has_value());
        bool whole = false;
        const int window = value.toInt(&whole);
        if (!whole || window < MIN_MARK_WINDOW || window > MAX_MARK_WINDOW) {
            throw UsageError("--window 的取值应为 " + std::to_string(MIN_MARK_WINDOW) + " 到 " +
                             std::to_string(MAX_MARK_WINDOW) + " 之间的整数: " + utf8(value));
        }
        options.mark_window = window;
    } else if (option == "--threads") {
        once(options.threads.has_value());
        bool whole = false;
        const int threads = value.toInt(&whole);
        if (!whole || threads < 1 || threads > MAX_PAGE_THREADS) {
            throw UsageError("--threads 的取值应为 1 到 " + std::to_string(MAX_PAGE_THREADS) + " 之间的整数: " +
                             utf8(value));
        }
        options.threads = threads;
    } else if (option == "--sample") {
        once(options.sample.has_value());
        options.sample = value;
    } else {
        std::optional<QString>& folder = option == "--blank" ? options.blank_folder : options.marked_folder;
        once(folder.has_value());
        folder = value;
    }
}

void check_combination(const CalibrateOptions& options)
{
    if (options.blank_folder.has_value() != options.marked_folder.has_value()) {
        throw UsageError("--blank 和 --marked 必须一起给出");
    }
    if (options.blank_folder && !options.images.isEmpty()) {
        throw UsageError("不能在 --blank/--marked 之外再给出图像: " + utf8(options.images.front()));
    }
    if (!options.blank_folder && options.images.isEmpty()) {
        throw UsageError("没有给出图像");
    }
    if (options.sample && options.blank_folder) {
        throw UsageError("--sample 只能与逐张给出的图像一起使用，不能与 --blank/--marked 一起使用");
    }
}

// Single images need a BLANK_THRESHOLD to judge by; says where none was found.
bool report_unknown_threshold(const CalibrateRule& rule)
{
    if (rule.threshold_known) {
        return false;
    }
    print_error_line(rule.failure.empty() ? "找不到设置文件（已查找 " + settings_places_text() + "），不知道 BLANK_THRESHOLD。"
                                          : rule.failure);
    print_error_line("可以用 --threshold T 直接给出阈值。");
    return true;
}

int run_on_images(const CalibrateOptions& options, const CalibrateRule& rule)
{
    if (report_unknown_threshold(rule)) {
        return EXIT_FILE_FAILURE;
    }
    if (!rule.failure.empty()) {
        print_error_line(rule.failure);
        print_error_line("可以用 --window 和 --window-limit 直接给出 MARK_WINDOW 和 MARK_WINDOW_LIMIT。");
        return EXIT_FILE_FAILURE;
    }
    std::optional<PageSample> sample;
    if (options.sample) {
        sample = load_sample(*options.sample);
        if (!sample) {
            return EXIT_FILE_FAILURE;
        }
    }
    print_line("判断依据: " + rule.described);
    int failures = 0;
    if (sample) {
        print_line("空白样本: " + utf8(*options.sample) + "（" + std::to_string(sample->sample.width()) + "×" +
                   std::to_string(sample->sample.height()) + "），每张图像按监控时设了这个样本的方法判断");
        print_line(sample_heading());
        for (const PageLine& line : sample_lines(options.images, *sample, rule.rule, threads_of(options))) {
            if (line.failed) {
                print_error_line(line.text);
                ++failures;
            } else {
                print_line(line.text);
            }
        }
        return failures == 0 ? 0 : EXIT_FILE_FAILURE;
    }
    print_line(page_heading());
    const int threads = threads_of(options);
    for (const MeasuredPage& page : measure_pages(options.images, rule.rule.mark_window, failures, threads)) {
        print_line(page_line(page, rule.rule));
    }
    return failures == 0 ? 0 : EXIT_FILE_FAILURE;
}

void print_set(const char* title, const QString& folder, const std::vector<MeasuredPage>& pages,
               const BlankRule& rule)
{
    print_line(std::string(title) + "（" + utf8(folder) + "）:");
    print_line(page_heading());
    for (const MeasuredPage& page : pages) {
        print_line(page_line(page, rule));
    }
}

int run_on_folders(const CalibrateOptions& options, const CalibrateRule& rule)
{
    const auto blank_files = page_files_in(*options.blank_folder, "--blank");
    const auto marked_files = page_files_in(*options.marked_folder, "--marked");
    if (!blank_files || !marked_files) {
        return EXIT_FILE_FAILURE;
    }
    int failures = 0;
    const int threads = threads_of(options);
    const std::vector<MeasuredPage> blank = measure_pages(*blank_files, rule.rule.mark_window, failures, threads);
    const std::vector<MeasuredPage> marked = measure_pages(*marked_files, rule.rule.mark_window, failures, threads);
    if (blank.empty() || marked.empty()) {
        print_error_line(std::string(blank.empty() ? "--blank" : "--marked") +
                         " 指定的文件夹中没有一张图像能够读取，无法比较两组。");
        return EXIT_FILE_FAILURE;
    }
    if (!rule.failure.empty()) {
        print_error_line(rule.failure);
    }
    const MisfiledPages misfiled = find_misfiled(blank, marked, rule.rule.mark_window);
    const bool left_out = leave_out_of_advice(blank, marked, misfiled, rule.rule.mark_window);
    for (const std::string& line : misfiled_lines(misfiled, rule.rule.mark_window, left_out)) {
        print_line(line);
    }
    // The advice, and the verdicts printed by it, then leave the blank-looking written files out.
    const std::vector<MeasuredPage>& advised_marked = left_out ? misfiled.marked_kept : marked;
    const BlankRule judged_by = judging_rule(blank, advised_marked, rule);
    const std::string advised = judged_by.blank_threshold < 1.0
                                    ? "下面的建议值（" + rule_text(judged_by) + "），没有读取当前设置"
                                    : std::string("没有读取当前设置，也没有建议值（见下文），每张都列为非空白");
    print_line("判断依据: " + (rule.threshold_known ? rule.described : advised));
    print_set("空白卷", *options.blank_folder, blank, judged_by);
    print_set("作答卷", *options.marked_folder, marked, judged_by);
    print_advice(blank, advised_marked, rule);
    if (left_out) {
        // The advised values, whatever the settings say.
        CalibrateRule unknown = rule;
        unknown.threshold_known = false;
        const BlankRule advised = judging_rule(blank, advised_marked, unknown);
        for (const std::string& line :
             left_out_lines(misfiled, advised.blank_threshold < 1.0 ? std::optional<BlankRule>(advised) : std::nullopt)) {
            print_line(line);
        }
    }
    if (failures > 0) {
        print_line("注意: 有 " + std::to_string(failures) + " 个文件无法读取（见错误输出），以上结果不包含它们。");
    }
    return failures == 0 && rule.failure.empty() ? 0 : EXIT_FILE_FAILURE;
}

std::string installed_settings_place_text()
{
    return installed_start_name() + "启动程序时所在的\n"
           "                     设置文件夹 " + installed_settings_folder_spelt() + " 中的 config.json";
}

}  // namespace

std::string calibrate_usage()
{
    return "用法:\n"
           "  blankwatch-calibrate [选项] 图像...\n"
           "  blankwatch-calibrate [选项] --blank 空白卷文件夹 --marked 作答卷文件夹\n"
           "  blankwatch-calibrate [选项] --sample 空白样本图像 图像...\n"
           "\n"
           "按 blankwatch 判断空白卷的同一方法测量截图。每张图像输出一行，以制表符分隔：\n"
           "路径、标记像素数、总像素数、比例（9 位小数）、窗口占比（标记像素最多的\n"
           "MARK_WINDOW × MARK_WINDOW 窗口中标记像素所占的比例）、平均灰度、判断（“空白”或“非空白”）。\n"
           "比例小于 1 − BLANK_THRESHOLD、窗口占比不超过 MARK_WINDOW_LIMIT、平均灰度不低于 160 时判为空白。\n"
           "\n"
           "选项:\n"
           "  --threshold T      以 T 作为 BLANK_THRESHOLD\n"
           "  --window N         以 N 作为 MARK_WINDOW（像素）\n"
           "  --window-limit L   以 L 作为 MARK_WINDOW_LIMIT\n"
           "                     没有给出的值从设置文件读取：先找当前目录下的 config.json，\n"
           "                     再找" + installed_settings_place_text() + "；\n"
           "                     都没有时 MARK_WINDOW 和 MARK_WINDOW_LIMIT 取默认值\n"
           "  --blank 文件夹     只放空白卷截图的文件夹\n"
           "  --marked 文件夹    只放作答卷截图的文件夹；与 --blank 一起给出时，输出两组的范围，\n"
           "                     并给出“建议 BLANK_THRESHOLD”和“建议 MARK_WINDOW_LIMIT”；\n"
           "                     这时不需要事先知道 BLANK_THRESHOLD\n"
           "  --sample 图像      以这张本题的空白卷截图作为空白样本（与控制窗口的“设为空白样本”相同），\n"
           "                     按监控时的方法判断每张图像：先对齐样本，再去掉样本上的印刷内容；\n"
           "                     各列为去掉样本之后的数字，另有一列“对齐”，最后一列是监控时的判断\n"
           "  --threads N        同时测量 N 张图像（默认为可用的处理器核心数）；输出的顺序和内容与 N 无关\n"
           "  --help             显示本说明\n"
           "  --                 其后的参数都当作图像路径\n"
           "\n"
           "支持 PNG、JPEG、BMP 图像。文件夹中只读取扩展名为 .png、.jpg、.jpeg、.bmp 的文件，\n"
           "不进入子文件夹。截图应只包含监控区域，大小与框选的区域相同。\n"
           "\n"
           "退出状态: 0 全部完成；1 有文件或文件夹无法使用、设置文件无法读取，或逐张测量时\n"
           "不知道 BLANK_THRESHOLD；2 命令行有误。";
}

CalibrateOptions parse_calibrate_options(const QStringList& arguments)
{
    const QStringList valued = {"threshold", "window", "window-limit", "blank", "marked", "sample", "threads"};
    QCommandLineParser parser;
    // "-abc" is one unknown option, not three short ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
    for (const QString& name : valued) {
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    }
    // The parser's own messages are English; each fault is named here instead.
    if (!parser.parse(QStringList{QStringLiteral("blankwatch-calibrate")} + arguments)) {
        if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
            const QString name = unknown.front();
            throw UsageError("未知选项: " + utf8((name.size() == 1 ? "-" : "--") + name));
        }
        for (const QString& argument : arguments) {
            if (argument == "--") {
                break;
            }
            if (argument.startsWith("--") && valued.contains(argument.mid(2)) && arguments.endsWith(argument)) {
                throw UsageError("选项 " + utf8(argument) + " 缺少取值");
            }
        }
        throw UsageError("无法理解命令行: " + utf8(arguments.join(' ')));
    }
    CalibrateOptions options;
    options.help = parser.isSet("help");
    for (const QString& name : valued) {
        const QStringList values = parser.values(name);
        if (values.size() > 1) {
            throw UsageError("选项 --" + utf8(name) + " 只能给出一次");
        }
        if (!values.isEmpty()) {
            take_value(options, "--" + name, values.front());
        }
    }
    options.images = parser.positionalArguments();
    if (!options.help) {
        check_combination(options);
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
    const CalibrateRule rule = calibrate_rule(options);
    return options.blank_folder ? run_on_folders(options, rule) : run_on_images(options, rule);
}

}  // namespace blankwatch
