// The cost of the decision with a blank sample, on one thread of work per
// page as the watch makes it once for each settled new page: printed crops of
// 1920 x 1080 (and smaller regions), a blank page and a sparse written page.
//
//   bench_sample [--rounds N] [--cost-only]
//
// Prints, in milliseconds (median wall time): preparing the sample once; the
// alignment alone; the whole decision for a blank page (the rule, which finds
// it not blank, then the sample) and for a written one; the blank page again
// without the darkening test, and without it, the wide put-back and the stroke
// test, to show what they cost; the rule alone. Then the CPU time of the
// blank page's decision, every thread of the process counted (the goal: 40 ms
// at 1920 x 1080), and the memory a prepared sample holds (the goal: 40 MiB
// at 1920 x 1080), for one blank page and for five. --cost-only: these last alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <malloc.h>
#include <time.h>

#include <QGuiApplication>

#include "decision/banded_rule.h"
#include "decision/blank_sample.h"
#include "printed_pages.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

using Clock = std::chrono::steady_clock;

double median_ms(int rounds, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double median_cpu_ms(int rounds, const std::function<void()>& run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = cpu_ms();
        run();
        times.push_back(cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Bytes the allocator hands out now (OpenCV's buffers come from malloc).
double allocated_mib()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

// Over 80 lines: one benchmark run and its printed table, read top to bottom.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    int rounds = 15;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    const BlankRule rule{0.97, 12, 0.18};
    std::printf("%-10s %-10s | %8s %8s | %10s %10s %12s %13s | %8s\n", "size", "layout", "prepare", "align",
                "blank page", "written", "no darkening", "without three", "rule only");
    const int sizes[][2] = {{1920, 1080}, {1280, 720}, {800, 480}};
    bool cost_only = false;
    for (int i = 1; i < argc; ++i) {
        cost_only = cost_only || std::strcmp(argv[i], "--cost-only") == 0;
    }
    for (const auto& size : sizes) {
        if (cost_only) break;
        for (Layout layout : {Layout::ruled, Layout::stem, Layout::grid}) {
            Session session;
            session.layout = layout;
            session.seed = 4;
            session.width = size[0];
            session.height = size[1];
            const Generator generator(session);
            const cv::Mat sample_page = generator.page(0);
            const cv::Mat blank = generator.page(1);
            const Written one{Answer::digit_one, Ink::pencil, 16, false, 0};
            const cv::Mat written = generator.page(2, &one);
            BlankDetector detector(rule);
            const double prepare = median_ms(rounds, [&] { BlankSample prepared(sample_page); });
            const BlankSample sample(sample_page);
            const double align = median_ms(rounds, [&] { (void)sample.align(blank); });
            bool verdict = false;
            const double blank_ms = median_ms(rounds, [&] { verdict = is_blank_page(blank, &sample, detector); });
            const bool blank_verdict = verdict;
            const double written_ms = median_ms(rounds, [&] { verdict = is_blank_page(written, &sample, detector); });
            SampleParams no_darkening;
            no_darkening.darker_levels = -1;
            const BlankSample undarkened(sample_page, no_darkening);
            const double undarkened_ms = median_ms(rounds, [&] { (void)is_blank_page(blank, &undarkened, detector); });
            SampleParams fewer = no_darkening;
            fewer.wide_levels = -1;
            fewer.stroke_levels = -1;
            const BlankSample plain_put_back(sample_page, fewer);
            const double fewer_ms = median_ms(rounds, [&] { (void)is_blank_page(blank, &plain_put_back, detector); });
            const double rule_ms = median_ms(rounds, [&] { (void)detector.is_blank(blank); });
            std::printf("%4dx%-5d %-10s | %8.1f %8.1f | %7.1f %-2s %10.1f %12.1f %13.1f | %8.1f%s\n", size[0], size[1],
                        layout_name(layout).c_str(), prepare, align, blank_ms, blank_verdict ? "" : "!", written_ms,
                        undarkened_ms, fewer_ms, rule_ms, verdict ? "  (written page judged blank!)" : "");
        }
    }
    std::printf("\n%-10s %-10s | %16s | %14s %14s\n", "size", "layout", "CPU, blank page", "sample MiB, 1",
                "5 pages");
    const int cpu_sizes[][2] = {{1920, 1080}, {3839, 2159}};
    for (const auto& size : cpu_sizes) {
        for (Layout layout : {Layout::ruled, Layout::stem, Layout::grid}) {
            Session session;
            session.layout = layout;
            session.seed = 4;
            session.width = size[0];
            session.height = size[1];
            const Generator generator(session);
            std::vector<cv::Mat> pages;
            for (int p = 0; p < 5; ++p) {
                pages.push_back(generator.page(p == 0 ? 0 : 900 + p));
            }
            const cv::Mat blank = generator.page(1);
            const double before = allocated_mib();
            double one_mib = 0.0;
            double cpu = 0.0;
            {
                const BlankSample sample(pages.front());
                one_mib = allocated_mib() - before;
                BlankDetector detector(rule);
                cpu = median_cpu_ms(rounds, [&] { (void)is_blank_page(blank, &sample, detector); });
            }
            double five_mib = 0.0;
            {
                const BlankSample sample(pages);
                five_mib = allocated_mib() - before;
            }
            std::printf("%4dx%-5d %-10s | %13.1f ms | %14.1f %14.1f\n", size[0], size[1], layout_name(layout).c_str(),
                        cpu, one_mib, five_mib);
        }
    }
    return 0;
}
