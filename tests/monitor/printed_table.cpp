#include "printed_table.h"

#include <cstdio>

namespace printed_pages {

namespace {

void add(Tally& to, const Tally& from)
{
    to.blank_pages += from.blank_pages;
    to.blank_with_sample += from.blank_with_sample;
    to.blank_plain += from.blank_plain;
    to.written_pages += from.written_pages;
    to.written_with_sample += from.written_with_sample;
    to.written_plain += from.written_plain;
    to.implausible += from.implausible;
    to.below_rule += from.below_rule;
    to.touching_pages += from.touching_pages;
    to.touching_with_sample += from.touching_with_sample;
    to.over_pages += from.over_pages;
    to.over_with_sample += from.over_with_sample;
    to.below_rule_with_sample += from.below_rule_with_sample;
    to.false_zeros.insert(to.false_zeros.end(), from.false_zeros.begin(), from.false_zeros.end());
    to.hidden.insert(to.hidden.end(), from.hidden.begin(), from.hidden.end());
}

// Region sizes a marker frames: wide answer areas of several heights.
const int SIZES[][2] = {{800, 480}, {1000, 360}, {640, 400}, {1200, 600}};

}  // namespace

std::map<std::string, Tally> run_table(const TableOptions& options)
{
    using namespace blankwatch;
    std::map<std::string, Tally> table;
    const std::vector<Written> answers = sparse_answers();
    int answer_index = 0;
    for (Layout layout : all_layouts()) {
        if (options.layout_only >= 0 && static_cast<int>(layout) != options.layout_only) {
            continue;
        }
        Tally tally;
        for (int s = 0; s < options.sessions; ++s) {
            Session session;
            session.layout = layout;
            session.seed = options.seed * 101u + static_cast<std::uint32_t>(layout) * 13u + static_cast<std::uint32_t>(s);
            session.width = SIZES[s % 4][0];
            session.height = SIZES[s % 4][1];
            session.dust = options.dust;
            const Generator generator(session);
            // The sample is itself a scanned blank page, off like any other.
            std::vector<cv::Mat> sample_pages{generator.page(0)};
            for (int i = 1; i < options.sample_pages; ++i) {
                sample_pages.push_back(generator.page(900 + i));
            }
            const BlankSample sample(sample_pages, options.params);
            BlankDetector detector(options.rule);
            const auto judge = [&](const cv::Mat& gray, bool& plain) {
                plain = detector.is_blank(gray);
                const SampleMeasure m = sample.measure(gray, options.rule);
                tally.implausible += options.params.align && !m.alignment.plausible ? 1 : 0;
                return is_blank_sample_measure(m, options.rule);
            };
            for (int p = 1; p <= options.blank_pages; ++p) {
                bool plain = false;
                ++tally.blank_pages;
                tally.blank_with_sample += judge(generator.page(p), plain) ? 1 : 0;
                tally.blank_plain += plain ? 1 : 0;
            }
            const int written = options.written_pages > 0 ? options.written_pages : static_cast<int>(answers.size());
            for (int w = 0; w < written; ++w) {
                const Written& answer = answers[static_cast<std::size_t>(answer_index++ % answers.size())];
                bool plain = false;
                const bool zeroed = judge(generator.page(1000 + w, &answer), plain);
                const std::string name = layout_name(layout) + " session " + std::to_string(s) + " page " +
                                         std::to_string(1000 + w) + ": " + written_name(answer);
                const bool touching = generator.touches_print();
                const bool over = generator.over_print();
                // An answer the rule misses on unprinted paper is the rule's limit, wherever it lies.
                if (detector.is_blank(generator.unprinted(1000 + w, &answer))) {
                    ++tally.below_rule;
                    tally.below_rule_with_sample += zeroed ? 1 : 0;
                    continue;
                }
                if (touching) {
                    ++tally.touching_pages;
                    tally.touching_with_sample += zeroed ? 1 : 0;
                    if (over) {
                        ++tally.over_pages;
                        tally.over_with_sample += zeroed ? 1 : 0;
                    }
                    if (zeroed) {
                        tally.hidden.push_back(name);
                    }
                    continue;
                }
                ++tally.written_pages;
                if (zeroed) {
                    ++tally.written_with_sample;
                    tally.false_zeros.push_back(name);
                }
                tally.written_plain += plain ? 1 : 0;
            }
        }
        table[layout_name(layout)] = tally;
        add(table["all"], tally);
    }
    return table;
}

std::string table_text(const std::map<std::string, Tally>& table)
{
    std::string text = "layout       blank: sample  plain   written zeroed: sample plain   implausible  below rule  touching print (wholly over it)\n";
    for (const auto& [name, t] : table) {
        char line[240];
        std::snprintf(line, sizeof line, "%-12s %4d/%-4d %5.1f%% %4d      %4d/%-4d  %4d     %4d         %d (%d)    %d/%d (%d/%d)\n", name.c_str(),
                      t.blank_with_sample, t.blank_pages,
                      t.blank_pages > 0 ? 100.0 * t.blank_with_sample / t.blank_pages : 0.0, t.blank_plain,
                      t.written_with_sample, t.written_pages, t.written_plain, t.implausible, t.below_rule,
                      t.below_rule_with_sample, t.touching_with_sample, t.touching_pages, t.over_with_sample,
                      t.over_pages);
        text += line;
    }
    return text;
}

}  // namespace printed_pages
