#include "calibrate/misfiled_pages.h"

#include "calibrate/calibrate_settings.h"
#include "calibrate/rule_advice.h"
#include "settings/watch_settings.h"

namespace blankwatch {

namespace {

// As config.example.json ships it.
constexpr double SHIPPED_BLANK_THRESHOLD = 0.97;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

BlankRule shipped_rule(int mark_window)
{
    return BlankRule{SHIPPED_BLANK_THRESHOLD, mark_window, DEFAULT_MARK_WINDOW_LIMIT};
}

MisfiledPages find_misfiled(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                            int mark_window)
{
    const BlankRule rule = shipped_rule(mark_window);
    MisfiledPages found;
    for (const MeasuredPage& page : marked) {
        (is_blank_measure(page.measure, rule) ? found.blank_in_marked : found.marked_kept).push_back(page);
    }
    for (const MeasuredPage& page : blank) {
        if (!is_blank_measure(page.measure, rule)) {
            found.marked_in_blank.push_back(page);
        }
    }
    return found;
}

bool leave_out_of_advice(const std::vector<MeasuredPage>& blank, const std::vector<MeasuredPage>& marked,
                         const MisfiledPages& found, int mark_window)
{
    if (found.blank_in_marked.empty() || found.marked_kept.empty()) {
        return false;
    }
    const auto measures = [](const std::vector<MeasuredPage>& pages) {
        std::vector<PageMeasure> kept;
        for (const MeasuredPage& page : pages) {
            kept.push_back(page.measure);
        }
        return kept;
    };
    return !advise_rule(measures(blank), measures(marked), mark_window).advised;
}

std::vector<std::string> left_out_lines(const MisfiledPages& found, const std::optional<BlankRule>& advised)
{
    std::string names;
    std::string judged_blank;
    for (const MeasuredPage& page : found.blank_in_marked) {
        names += (names.empty() ? "" : "、") + utf8(page.path);
        if (advised && is_blank_measure(page.measure, *advised)) {
            judged_blank += (judged_blank.empty() ? "" : "、") + utf8(page.path);
        }
    }
    std::vector<std::string> lines{"以上建议没有包含作答卷文件夹中判为空白的 " +
                                   std::to_string(found.blank_in_marked.size()) + " 个文件: " + names};
    if (!judged_blank.empty()) {
        lines.push_back("按建议值这些文件会判为空白: " + judged_blank +
                        "。确是空白卷的，请移到空白卷文件夹；如果其中有作答卷，请不要使用建议值。");
    }
    return lines;
}

std::vector<std::string> misfiled_lines(const MisfiledPages& found, int mark_window, bool left_out)
{
    const std::string rule = "程序自带的规则（" + rule_text(shipped_rule(mark_window)) + "）";
    std::vector<std::string> lines;
    if (!found.blank_in_marked.empty()) {
        lines.push_back("注意: 作答卷文件夹中有 " + std::to_string(found.blank_in_marked.size()) + " 个文件按" + rule +
                        "会判为空白，可能是放错了文件夹的空白卷" +
                        (left_out ? "；有它们就无法给出建议，下面的建议不包含它们:" : "，请核对（它们仍计入建议）:"));
        for (const MeasuredPage& page : found.blank_in_marked) {
            lines.push_back(utf8(page.path));
        }
    }
    if (!found.marked_in_blank.empty()) {
        lines.push_back("注意: 空白卷文件夹中有 " + std::to_string(found.marked_in_blank.size()) + " 个文件按" + rule +
                        "会判为非空白；印刷的横线和答题框也会这样，请确认其中没有作答卷（它们仍计入建议）:");
        for (const MeasuredPage& page : found.marked_in_blank) {
            lines.push_back(utf8(page.path));
        }
    }
    return lines;
}

}  // namespace blankwatch
