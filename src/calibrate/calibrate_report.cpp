#include "calibrate/calibrate_report.h"

#include <charconv>
#include <system_error>

#include "calibrate/page_batch.h"
#include "calibrate/page_image.h"
#include "calibrate/rule_advice.h"
#include "decision/gray_image.h"
#include "platform/process.h"
#include "settings/settings.h"

namespace blankwatch {

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

std::string fixed(double value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("?");
}

std::string ratio_text(double ratio) { return fixed(ratio, 9); }
std::string share_text(double share) { return fixed(share, 6); }

const char* verdict_text(bool blank) { return blank ? "空白" : "非空白"; }

std::vector<PageMeasure> measures_of(const std::vector<MeasuredPage>& pages)
{
    std::vector<PageMeasure> measures;
    measures.reserve(pages.size());
    for (const MeasuredPage& page : pages) {
        measures.push_back(page.measure);
    }
    return measures;
}

void print_ranges(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked)
{
    const Extremes e = extremes_of(measures_of(blank), measures_of(marked));
    const auto at = [](const MeasuredPage& page, const std::string& value) {
        return value + "（" + utf8(page.path) + "）";
    };
    const MeasuredPage& largest_ratio = blank[e.largest_blank_ratio];
    const MeasuredPage& smallest_ratio = marked[e.smallest_marked_ratio];
    const MeasuredPage& largest_window = blank[e.largest_blank_window];
    const MeasuredPage& smallest_window = marked[e.smallest_marked_window];
    print_line("空白卷中最大的比例: " + at(largest_ratio, ratio_text(largest_ratio.measure.ratio)));
    print_line("作答卷中最小的比例: " + at(smallest_ratio, ratio_text(smallest_ratio.measure.ratio)));
    print_line("空白卷中最大的窗口占比: " + at(largest_window, share_text(largest_window.measure.window_max_share)));
    print_line("作答卷中最小的窗口占比: " +
               at(smallest_window, share_text(smallest_window.measure.window_max_share)));
}

// Blank pages whose marks the rule can't pass at the default limit, though
// they are light: printed matter (a question number, lines, a box), not dust.
std::size_t printed_blank_pages(const std::vector<MeasuredPage>& blank)
{
    std::size_t printed = 0;
    for (const MeasuredPage& page : blank) {
        const PageMeasure& m = page.measure;
        printed += m.mean_gray >= DARK_MEAN_GRAY && m.window_max_share > DEFAULT_MARK_WINDOW_LIMIT ? 1 : 0;
    }
    return printed;
}

void print_printed_matter(const std::vector<MeasuredPage>& blank, int mark_window)
{
    const std::size_t printed = printed_blank_pages(blank);
    if (printed == 0) {
        return;
    }
    print_line("注意: " + std::to_string(printed) + " 张空白卷的窗口占比高于 " +
               threshold_text(DEFAULT_MARK_WINDOW_LIMIT) +
               "，多半是印刷内容（题号、题干、横线、方框等）。不要为它们放宽 MARK_WINDOW_LIMIT（最多只会建议 " +
               threshold_text(most_advised_window_limit(mark_window)) +
               "，再高会把只写了一个小数字或一个勾的作答卷判为空白）：请在控制窗口中按“设为空白样本”，"
               "用本题的一张空白卷作样本；可以先用 blankwatch-calibrate --sample 空白卷图像 其他图像... 检验。");
}

void print_suggestion(const std::vector<MeasuredPage>& blank, const RuleAdvice& advice, int mark_window)
{
    if (!advice.advised) {
        print_line("无法给出建议值：没有一组程序接受的 BLANK_THRESHOLD 和 MARK_WINDOW_LIMIT 能把空白卷判为空白"
                   "而不把任何一张作答卷判为空白。请保留当前设置，空白卷手动给 0 分。");
        print_printed_matter(blank, mark_window);
        print_line("把作答卷误判为 0 分会伤害学生，宁可漏判空白卷。");
        return;
    }
    print_line("建议 BLANK_THRESHOLD: " + advice.blank_threshold.text);
    print_line("建议 MARK_WINDOW_LIMIT: " + advice.mark_window_limit.text + "（MARK_WINDOW " +
               std::to_string(mark_window) + "）");
    if (mark_window == DEFAULT_MARK_WINDOW && advice.mark_window_limit.value > DEFAULT_MARK_WINDOW_LIMIT) {
        print_line("注意: 建议的 MARK_WINDOW_LIMIT 高于默认值 " + threshold_text(DEFAULT_MARK_WINDOW_LIMIT) +
                   "，只写了一个小数字或一个勾的作答卷可能会被判为空白。请确认作答卷样本中有答得最少的页；"
                   "印刷的横线和答题框最好留在框选区域外。");
    }
    if (advice.separates) {
        print_line("（按这两个值：以上每张空白卷都判为空白，每张作答卷都判为非空白）");
        return;
    }
    print_printed_matter(blank, mark_window);
    print_line("按这两个值，每张作答卷都判为非空白；" + std::to_string(blank.size()) + " 张空白卷中有 " +
               std::to_string(advice.missed_blanks.size()) + " 张不会被判为空白，需要手动给 0 分:");
    for (std::size_t index : advice.missed_blanks) {
        const PageMeasure& m = blank[index].measure;
        print_line(utf8(blank[index].path) + "\t" + ratio_text(m.ratio) + "\t" + share_text(m.window_max_share));
    }
    print_line("把作答卷误判为 0 分会伤害学生，宁可漏判空白卷。");
}

void print_current(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                   const CalibrateRule& current)
{
    std::size_t blank_hits = 0;
    for (const MeasuredPage& page : blank) {
        blank_hits += is_blank_measure(page.measure, current.rule) ? 1 : 0;
    }
    std::vector<const MeasuredPage*> false_zeros;
    for (const MeasuredPage& page : marked) {
        if (is_blank_measure(page.measure, current.rule)) {
            false_zeros.push_back(&page);
        }
    }
    print_line("按当前的设置（" + current.described + "）: " + std::to_string(blank.size()) + " 张空白卷中 " +
               std::to_string(blank_hits) + " 张判为空白，" + std::to_string(marked.size()) + " 张作答卷中 " +
               std::to_string(false_zeros.size()) + " 张判为空白。");
    if (!false_zeros.empty()) {
        print_line("警告: 按当前的设置，有 " + std::to_string(false_zeros.size()) + " 张作答卷会被误判为 0 分:");
        for (const MeasuredPage* page : false_zeros) {
            print_line(utf8(page->path) + "\t" + ratio_text(page->measure.ratio) + "\t" +
                       share_text(page->measure.window_max_share));
        }
    }
}

}  // namespace

std::vector<MeasuredPage> measure_pages(const QStringList& paths, int mark_window, int& failures, int threads)
{
    struct Outcome {
        PageMeasure measure;
        std::string error;
    };
    std::vector<Outcome> outcomes(static_cast<std::size_t>(paths.size()));
    while_reading_pages([&] {
        for_each_page(outcomes.size(), threads, [&](std::size_t i) {
            try {
                outcomes[i].measure = measure_page(load_page_gray(paths[static_cast<qsizetype>(i)]), mark_window);
            } catch (const PageImageError& error) {
                outcomes[i].error = error.what();
            }
        });
    });
    std::vector<MeasuredPage> pages;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].error.empty()) {
            print_error_line(outcomes[i].error);
            ++failures;
        } else {
            pages.push_back({paths[static_cast<qsizetype>(i)], outcomes[i].measure});
        }
    }
    return pages;
}

std::string page_heading() { return "路径\t标记像素\t总像素\t比例\t窗口占比\t平均灰度\t判断"; }

std::string sample_heading()
{
    return "路径\t标记像素（去掉样本后）\t总像素\t比例\t窗口占比\t平均灰度\t对齐\t判断";
}

std::optional<PageSample> load_sample(const QString& path)
{
    try {
        return PageSample{BlankSample(load_page_gray(path))};
    } catch (const PageImageError& error) {
        print_error_line(std::string("--sample: ") + error.what());
        return std::nullopt;
    }
}

namespace {

std::string sample_line(const QString& path, const PageSample& sample, const BlankRule& rule)
{
    const cv::Mat gray = load_page_gray(path);
    const PageMeasure plain = measure_page(gray, rule.mark_window);
    PageMeasure judged = plain;
    // The watch's verdict: a page the rule alone finds blank is blank either way.
    bool blank = is_blank_measure(plain, rule);
    std::string aligned = "尺寸不同，未用样本";
    if (sample.sample.fits(gray)) {
        const SampleMeasure m = sample.sample.measure(gray, rule);
        judged = m.page;
        blank = blank || is_blank_sample_measure(m, rule);
        aligned = !m.sample_used    ? "对不齐，未用样本"
                  : m.darker_stroke ? "已对齐，印刷处有比样本深的笔迹"
                                    : "已对齐";
    }
    return utf8(path) + "\t" + std::to_string(judged.marked) + "\t" + std::to_string(judged.total) + "\t" +
           ratio_text(judged.ratio) + "\t" + share_text(judged.window_max_share) + "\t" + fixed(judged.mean_gray, 1) +
           "\t" + aligned + "\t" + verdict_text(blank);
}

}  // namespace

std::vector<PageLine> sample_lines(const QStringList& paths, const PageSample& sample, const BlankRule& rule,
                                   int threads)
{
    std::vector<PageLine> lines(static_cast<std::size_t>(paths.size()));
    while_reading_pages([&] {
        for_each_page(lines.size(), threads, [&](std::size_t i) {
            try {
                lines[i].text = sample_line(paths[static_cast<qsizetype>(i)], sample, rule);
            } catch (const PageImageError& error) {
                lines[i] = {error.what(), true};
            }
        });
    });
    return lines;
}

std::string page_line(const MeasuredPage& page, const BlankRule& rule)
{
    const PageMeasure& m = page.measure;
    return utf8(page.path) + "\t" + std::to_string(m.marked) + "\t" + std::to_string(m.total) + "\t" +
           ratio_text(m.ratio) + "\t" + share_text(m.window_max_share) + "\t" + fixed(m.mean_gray, 1) + "\t" +
           verdict_text(is_blank_measure(m, rule));
}

BlankRule judging_rule(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                       const CalibrateRule& current)
{
    if (current.threshold_known) {
        return current.rule;
    }
    const int window = current.rule.mark_window;
    const RuleAdvice advice = advise_rule(measures_of(blank), measures_of(marked), window);
    if (!advice.advised) {
        // No advice: the pages are judged as the defaults would judge them,
        // with a threshold that judges nothing blank.
        return BlankRule{1.0, window, current.rule.mark_window_limit};
    }
    return BlankRule{advice.blank_threshold.value, window, advice.mark_window_limit.value};
}

void print_advice(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                  const CalibrateRule& current)
{
    print_ranges(blank, marked);
    const RuleAdvice advice = advise_rule(measures_of(blank), measures_of(marked), current.rule.mark_window);
    print_suggestion(blank, advice, current.rule.mark_window);
    if (current.threshold_known) {
        print_current(blank, marked, current);
    }
}

}  // namespace blankwatch
