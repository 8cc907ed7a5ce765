#include "printed_table.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace printed_pages {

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

namespace {

// Region sizes a marker frames: wide answer areas of several heights.
const int SIZES[][2] = {{800, 480}, {1000, 360}, {640, 400}, {1200, 600}};
const int SMALL_SIZES[][2] = {{640, 400}, {800, 320}};

}  // namespace

// Over 80 lines: the loops over layouts and settings draw from one seeded stream in a fixed order.
std::map<std::string, Tally> run_table(const TableOptions& options)
{
    using namespace blankwatch;
    std::map<std::string, Tally> table;
    std::vector<Written> answers = sparse_answers();
    if (options.tiny) {
        const std::vector<Written> tiny = tiny_answers();
        answers.insert(answers.end(), tiny.begin(), tiny.end());
    }
    int answer_index = options.first_answer;
    for (Layout layout : all_layouts()) {
        if (options.layout_only >= 0 && static_cast<int>(layout) != options.layout_only) {
            continue;
        }
        Tally tally;
        for (int s = 0; s < options.sessions; ++s) {
            Session session;
            session.layout = layout;
            session.seed = options.seed * 101u + static_cast<std::uint32_t>(layout) * 13u + static_cast<std::uint32_t>(s);
            session.width = options.small ? SMALL_SIZES[s % 2][0] : SIZES[s % 4][0];
            session.height = options.small ? SMALL_SIZES[s % 2][1] : SIZES[s % 4][1];
            session.dust = options.dust;
            session.look = options.look;
            session.change = options.change;
            const Generator generator(session);
            Session unchanged = session;
            unchanged.change = ScanChange{};
            const Generator sample_scan(unchanged);
            // The sample is itself a scanned blank page, off like any other.
            std::vector<cv::Mat> sample_pages{sample_scan.page(0)};
            for (int i = 1; i < options.sample_pages; ++i) {
                sample_pages.push_back(sample_scan.page(900 + i));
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

namespace printed_pages {

std::vector<Setting> scan_settings()
{
    std::vector<Setting> settings;
    const auto look = [&](std::string name, bool chosen, auto set) {
        Setting setting;
        setting.name = std::move(name);
        setting.chosen_on = chosen;
        set(setting.look);
        settings.push_back(setting);
    };
    const auto change = [&](std::string name, bool chosen, ScanChange c) {
        Setting setting;
        setting.name = std::move(name);
        setting.chosen_on = chosen;
        setting.change = c;
        settings.push_back(setting);
    };
    look("as scanned", true, [](Look&) {});
    // The print.
    look("thin print", true, [](Look& l) { l.stroke = 0.7; });
    look("bold print", false, [](Look& l) { l.stroke = 2.0; });
    look("light print", false, [](Look& l) { l.print_level = 120; });
    look("black print", true, [](Look& l) { l.print_level = 12; });
    look("red print", true, [](Look& l) { l.colour = PrintColour::red; });
    look("pink print", false, [](Look& l) { l.colour = PrintColour::pink; });
    // The paper and the scan.
    look("yellow paper", true, [](Look& l) { l.tint = Tint::yellow; });
    look("blue paper", false, [](Look& l) { l.tint = Tint::blue; });
    look("blur 0.7", true, [](Look& l) { l.blur = 0.7; });
    look("blur 1.1", false, [](Look& l) { l.blur = 1.1; });
    look("noise 3.5", false, [](Look& l) { l.noise = 3.5; });
    look("JPEG 60", true, [](Look& l) { l.jpeg = 60; });
    look("scale 2 %", false, [](Look& l) { l.scale_error = 0.02; });
    // Between the sample's scan and the pages'.
    change("10 lighter", true, {10, 1, 1, 0});
    change("10 darker", true, {-10, 1, 1, 0});
    change("15 lighter", false, {15, 1, 1, 0});
    change("15 darker", false, {-15, 1, 1, 0});
    change("gamma 0.85", true, {0, 1, 0.85, 0});
    change("gamma 1.15", true, {0, 1, 1.15, 0});
    change("gamma 0.8", false, {0, 1, 0.8, 0});
    change("gamma 1.2", false, {0, 1, 1.2, 0});
    change("contrast 0.9", false, {0, 0.9, 1, 0});
    change("contrast 1.1", true, {0, 1.1, 1, 0});
    change("re-saved JPEG 70", false, {0, 1, 1, 70});
    // Dust.
    look("dusty", true, [](Look&) {});
    settings.back().dust = true;
    look("very dusty", false, [](Look& l) { l.dust_density = 3.0; });
    settings.back().dust = true;
    return settings;
}

std::vector<std::map<std::string, Tally>> run_settings(const TableOptions& base, const std::vector<Setting>& settings,
                                                       int threads)
{
    std::vector<std::map<std::string, Tally>> tables(settings.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < settings.size(); i = next++) {
            TableOptions options = base;
            options.look = settings[i].look;
            options.change = settings[i].change;
            options.dust = settings[i].dust;
            options.first_answer = base.first_answer + static_cast<int>(i) * 10 * std::max(1, base.written_pages) *
                                                           std::max(1, base.sessions);
            tables[i] = run_table(options);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::max(1, threads); ++t) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
    return tables;
}

}  // namespace printed_pages
