// Prints the blank sample's figures for every setting of print and scan, for
// the measurements in docs/DEVELOPMENT.md:
//   measure_scan_axes [seed] [sessions] [blank pages] [written pages] [sample pages] [threads] [chosen|held|all|a setting's name] [name=value...]
// (table=1: the pages of the blank sample's table test instead, on every setting named.)
// Each setting runs every layout; the last lines sum the settings per layout.
//   measure_scan_axes masses [first seed] [seeds]
// prints the heaviest tiny mark of dusty blank plain pages and of each tiny
// answer on plain paper, as scanned, blurred and with a darker scan.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <opencv2/core.hpp>

#include "printed_table.h"

// Over 80 lines: a measuring program's options and its printed table, read top to bottom.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    using namespace printed_pages;
    if (argc > 1 && std::strcmp(argv[1], "align") == 0) {
        // Why pages of a layout are not aligned: measure_scan_axes align layout first-seed seeds
        for (int seed = std::atoi(argv[3]); seed < std::atoi(argv[3]) + std::atoi(argv[4]); ++seed) {
            Session session;
            session.layout = static_cast<Layout>(std::atoi(argv[2]));
            session.seed = static_cast<std::uint32_t>(seed);
            session.width = 640;
            session.height = 400;
            const Generator generator(session);
            const blankwatch::BlankSample sample(generator.page(0));
            for (int p = 1; p <= 8; ++p) {
                const auto a = sample.align(generator.page(p));
                const Offset o = generator.offset_of(p);
                if (!a.plausible) {
                    std::printf("seed %d page %d: offset %.1f %.1f scale %.4f turn %.2f; found rho %.3f conv %d, shift %.1f %.1f, scale %.4f\n",
                                seed, p, o.dx, o.dy, o.scale, o.degrees, a.found_correlation, a.converged,
                                a.found(0, 2), a.found(1, 2), a.found(0, 0));
                }
            }
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "debug") == 0) {
        Session session;
        session.layout = static_cast<Layout>(std::atoi(argv[2]));
        session.seed = static_cast<std::uint32_t>(std::atoi(argv[3]));
        session.width = 640;
        session.height = 400;
        session.change = ScanChange{0, std::atof(argv[5]), std::atof(argv[6]), 0};
        session.dust = argc > 8;
        session.look.dust_density = argc > 8 ? std::atof(argv[8]) : 1.0;
        Session unchanged = session;
        unchanged.change = {};
        const Generator generator(session);
        const blankwatch::BlankSample sample(Generator(unchanged).page(0));
        std::vector<Written> all = sparse_answers();
        for (const Written& w : tiny_answers()) all.push_back(w);
        const int page = std::atoi(argv[4]);
        const int index = std::atoi(argv[7]);
        const Written& answer = all[static_cast<std::size_t>(std::max(0, index))];
        const cv::Mat gray = generator.page(page, index >= 0 ? &answer : nullptr);
        const blankwatch::BlankRule rule{0.97, 12, 0.18};
        cv::Mat ink;
        const auto m = sample.measure(gray, rule, &ink);
        {
            cv::Mat both;
            cv::hconcat(gray, ink, both);
            QImage(both.data, both.cols, both.rows, static_cast<qsizetype>(both.step), QImage::Format_Grayscale8)
                .save("/tmp/i28_debug.png");
        }
        std::printf("%s: tiny %.0f (unprinted %.0f), ratio %.4f window %.3f darker %d, levels knots %d shift %.1f\n",
                    written_name(answer).c_str(), m.page.tiny_mass,
                    blankwatch::heaviest_tiny_mark(generator.unprinted(page, &answer)), m.page.ratio,
                    m.page.window_max_share, m.darker_stroke, m.levels.knots, m.levels.paper_shift);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "masses") == 0) {
        const int first = argc > 2 ? std::atoi(argv[2]) : 1;
        const int seeds = argc > 3 ? std::atoi(argv[3]) : 10;
        std::vector<double> dust;
        std::map<std::string, std::vector<double>> answers;
        for (int seed = first; seed < first + seeds; ++seed) {
            for (int variant = 0; variant < 4; ++variant) {
                Session session;
                session.seed = static_cast<std::uint32_t>(seed);
                session.width = 640;
                session.height = 400;
                session.dust = true;
                if (variant == 1) session.look.blur = 1.1;
                if (variant == 2) session.change = ScanChange{-15, 1, 1, 0};
                if (variant == 3) session.look.dust_density = 3.0;
                const Generator generator(session);
                for (int p = 1; p <= 8; ++p) {
                    dust.push_back(blankwatch::heaviest_tiny_mark(generator.page(p)));
                }
                Session clean = session;
                clean.dust = false;
                const Generator clean_generator(clean);
                int w = 0;
                std::vector<Written> tiny = tiny_answers(true);
                for (const Written& answer : tiny_answers()) {
                    if (answer.place == 0) tiny.push_back(answer);
                }
                for (const Written& answer : tiny) {
                    answers[written_name(answer)].push_back(
                        blankwatch::heaviest_tiny_mark(clean_generator.page(2000 + w++, &answer)));
                }
            }
        }
        std::sort(dust.begin(), dust.end());
        std::printf("dusty blank pages: %zu; heaviest at the 50, 90, 99 %% and most: %.0f %.0f %.0f %.0f\n", dust.size(),
                    dust[dust.size() / 2], dust[dust.size() * 9 / 10], dust[dust.size() * 99 / 100], dust.back());
        for (double limit : {900.0, 1000.0, 1100.0, 1200.0, 1400.0, 1600.0}) {
            const auto over = std::count_if(dust.begin(), dust.end(), [&](double m) { return m >= limit; });
            std::printf("  at %.0f: %ld of %zu dusty pages hold a tiny mark\n", limit, static_cast<long>(over), dust.size());
        }
        for (auto& [name, masses] : answers) {
            std::sort(masses.begin(), masses.end());
            std::printf("%-24s least %.0f, 10 %% %.0f, median %.0f\n", name.c_str(), masses.front(),
                        masses[masses.size() / 10], masses[masses.size() / 2]);
        }
        return 0;
    }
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
    // Parameters to measure against the shipped ones: name=value, ...
    for (int i = 8; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const double value = std::atof(pair.substr(equals + 1).c_str());
        auto& p = options.params;
        if (name == "darker_least_side") p.darker_least_side = static_cast<int>(value);
        else if (name == "widen_from_specks") p.widen_from_specks = value != 0;
        else if (name == "fit_levels") p.fit_levels = value != 0;
        else if (name == "same_scan_levels") p.same_scan_levels = value;
        else if (name == "speck_side") p.speck_side = static_cast<int>(value);
        else if (name == "layout") options.layout_only = static_cast<int>(value);
        else if (name == "table" && value != 0) {
            // The pages of the table test: full-size regions, sparse answers
            // shared between two sessions, twelve blank pages a session.
            options.tiny = false;
            options.small = false;
            options.blank_pages = 12;
            options.written_pages = static_cast<int>(sparse_answers().size() + 1) / 2;
        }
        else if (name == "darker_pixels") p.darker_pixels = static_cast<int>(value);
        else if (name == "darker_levels") p.darker_levels = value;
        else if (name == "put_back_levels") p.put_back_levels = static_cast<int>(value);
        else if (name == "mask_radius") p.mask_radius = static_cast<int>(value);
        else if (name == "widen_radius") p.widen_radius = static_cast<int>(value);
        else if (name == "stroke_pixels") p.stroke_pixels = static_cast<int>(value);
        else if (name == "stroke_levels") p.stroke_levels = static_cast<int>(value);
        else {
            std::fprintf(stderr, "unknown parameter %s\n", name.c_str());
            return 2;
        }
        std::printf("%s = %g\n", name.c_str(), value);
    }
    std::vector<Setting> settings;
    for (const Setting& s : scan_settings()) {
        const bool named = std::strcmp(which, "all") != 0 && std::strcmp(which, "chosen") != 0 &&
                           std::strcmp(which, "held") != 0;
        if (named ? s.name == which
                  : std::strcmp(which, "all") == 0 || (std::strcmp(which, "chosen") == 0) == s.chosen_on) {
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
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (settings[i].dust) {
            std::printf("%s:\n%s", settings[i].name.c_str(), table_text(tables[i]).c_str());
        }
    }
    return 0;
}
