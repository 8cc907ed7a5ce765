// The blank pages the watch zeroes on the printed crops, before and after the
// rules that a frame must show scan texture and align with a printed sample:
//   measure_watch_recall [sessions] [seed] [dust 0/1]
// Per layout: blank pages zeroed by the rule with the sample as it stood
// (is_blank_page), and by the watch's verdict now (judge_content, then the
// texture); written pages zeroed by each.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <QGuiApplication>

#include "decision/blank_sample.h"
#include "decision/page_texture.h"
#include "decision/watch_decision.h"
#include "printed_pages.h"

using namespace blankwatch;
using namespace printed_pages;

namespace {

struct Row {
    int blank = 0;
    int before = 0;
    int after = 0;
    int written = 0;
    int written_before = 0;
    int written_after = 0;
    int flat = 0;
};

void print_row(const char* name, const Row& r)
{
    std::printf("%-12s %4d/%-4d -> %4d     %4d/%-4d -> %4d   %d\n", name, r.before, r.blank, r.after, r.written_before,
                r.written, r.written_after, r.flat);
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const int sessions = arg(1, 2);
    const auto seed = static_cast<std::uint32_t>(arg(2, 1));
    const bool dust = arg(3, 0) != 0;
    const BlankRule rule{0.97, 12, 0.18};
    const int sizes[][2] = {{800, 480}, {1000, 360}, {640, 400}, {1200, 600}};
    std::map<std::string, Row> rows;
    const auto answers = sparse_answers();
    for (Layout layout : all_layouts()) {
        Row& row = rows[layout_name(layout)];
        for (int s = 0; s < sessions; ++s) {
            Session session;
            session.layout = layout;
            session.seed = seed * 101u + static_cast<std::uint32_t>(layout) * 13u + static_cast<std::uint32_t>(s);
            session.width = sizes[s % 4][0];
            session.height = sizes[s % 4][1];
            session.dust = dust;
            const Generator generator(session);
            const BlankSample sample(generator.page(0));
            const bool printed = sample_carries_print(sample);
            BlankDetector detector(rule);
            const auto judge = [&](const cv::Mat& gray, int& before, int& after) {
                before += is_blank_page(gray, &sample, detector) ? 1 : 0;
                const bool textured = has_scan_texture(page_texture(gray));
                row.flat += textured ? 0 : 1;
                after += judge_content(gray, &sample, printed, detector).blank && textured ? 1 : 0;
            };
            for (int p = 1; p <= 12; ++p) {
                ++row.blank;
                judge(generator.page(p), row.before, row.after);
            }
            for (std::size_t w = 0; w < answers.size(); w += 3) {
                ++row.written;
                judge(generator.page(1000 + static_cast<int>(w), &answers[w]), row.written_before, row.written_after);
            }
        }
    }
    std::printf("seed %u, %d sessions a layout%s\n", seed, sessions, dust ? ", dusty" : "");
    std::printf("layout       blank zeroed: before  after   written zeroed: before after   flat frames\n");
    Row all;
    for (const auto& [name, r] : rows) {
        print_row(name.c_str(), r);
        all.blank += r.blank;
        all.before += r.before;
        all.after += r.after;
        all.written += r.written;
        all.written_before += r.written_before;
        all.written_after += r.written_after;
        all.flat += r.flat;
    }
    print_row("all", all);
    return 0;
}
