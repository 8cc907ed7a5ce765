#include "calibrate/calibrate_report.h"

#include <charconv>
#include <system_error>

#include "settings/settings.h"
#include "calibrate/page_image.h"
#include "calibrate/rule_advice.h"
#include "platform/console.h"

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

void print_suggestion(const std::vector<MeasuredPage>& blank, const RuleAdvice& advice, int mark_window)
{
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

std::vector<MeasuredPage> measure_pages(const QStringList& paths, int mark_window, int& failures)
{
    std::vector<MeasuredPage> pages;
    for (const QString& path : paths) {
        try {
            pages.push_back({path, measure_page_image(load_page_image(path), mark_window)});
        } catch (const PageImageError& error) {
            print_error_line(error.what());
            ++failures;
        }
    }
    return pages;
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
