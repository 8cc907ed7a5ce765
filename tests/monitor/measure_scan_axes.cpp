// Prints the blank sample's figures for every setting of print and scan, for
// the measurements in docs/DEVELOPMENT.md:
//   measure_scan_axes [seed] [sessions] [blank pages] [written pages] [sample pages] [threads] [chosen|held|all]
// Each setting runs every layout; the last lines sum the settings per layout.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QGuiApplication>

#include "printed_table.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    using namespace printed_pages;
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    TableOptions options;
    options.seed = static_cast<std::uint32_t>(arg(1, 1));
    options.sessions = arg(2, 1);
    options.blank_pages = arg(3, 8);
    options.written_pages = arg(4, 30);
    options.sample_pages = arg(5, 1);
    const int threads = arg(6, 4);
    const char* which = argc > 7 ? argv[7] : "all";
    options.tiny = true;
    options.small = true;
    std::vector<Setting> settings;
    for (const Setting& s : scan_settings()) {
        if (std::strcmp(which, "all") == 0 || (std::strcmp(which, "chosen") == 0) == s.chosen_on) {
            settings.push_back(s);
        }
    }
    const auto tables = run_settings(options, settings, threads);
    std::map<std::string, Tally> by_layout;
    std::printf("seed %u, %d sessions, %d blank and %d written pages, sample of %d\n", options.seed, options.sessions,
                options.blank_pages, options.written_pages, options.sample_pages);
    std::printf("%-18s %-9s %7s  %-9s %-9s %s\n", "setting", "blank", "", "zeroed", "hidden", "implausible");
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Tally& t = tables[i].at("all");
        std::printf("%-18s %4d/%-4d %5.1f%%  %3d/%-5d %3d/%-5d %d\n", settings[i].name.c_str(), t.blank_with_sample,
                    t.blank_pages, 100.0 * t.blank_with_sample / std::max(1, t.blank_pages), t.written_with_sample,
                    t.written_pages, t.touching_with_sample, t.touching_pages, t.implausible);
        for (const auto& [layout, tally] : tables[i]) {
            if (!settings[i].dust) {
                add(by_layout[layout], tally);
            }
        }
        for (const std::string& zero : t.false_zeros) {
            std::printf("  false zero: %s\n", zero.c_str());
        }
        for (const std::string& hidden : t.hidden) {
            std::printf("  hidden: %s\n", hidden.c_str());
        }
    }
    std::printf("per layout, every setting but the dusty ones:\n%s", table_text(by_layout).c_str());
    return 0;
}
