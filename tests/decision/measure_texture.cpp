// Prints the texture measure over seeded frames of each kind, for the
// measurements in docs/DEVELOPMENT.md:
//   measure_texture [first seed] [seeds] [width] [height]
// Each line: the kind, then the least, median and largest share of noisy
// tiles, and how many frames had scan texture.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "loading_frames.h"
#include "decision/page_texture.h"

using namespace loading_frames;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    const auto first = static_cast<std::uint32_t>(arg(1, 1));
    const int seeds = arg(2, 20);
    const cv::Size size(arg(3, 640), arg(4, 400));
    struct Kind {
        std::string name;
        std::function<cv::Mat(std::uint32_t)> make;
    };
    std::vector<Kind> kinds;
    for (const std::string scan : {"clean", "dusty", "jpeg95", "jpeg90", "jpeg85", "jpeg80", "jpeg70", "jpeg60", "jpeg50"}) {
        kinds.push_back({"blank scan " + scan, [scan, size](std::uint32_t s) { return blank_scan(size, s, scan_look(scan, s)); }});
    }
    for (const Placeholder p : all_placeholders()) {
        kinds.push_back({"placeholder " + placeholder_name(p), [p, size](std::uint32_t s) { return placeholder(size, p, s); }});
    }
    for (const int sigma : {2, 3, 4, 6}) {
        kinds.push_back({"preview blur " + std::to_string(sigma), [sigma, size](std::uint32_t s) {
                             return blurred(written_scan(size, s, scan_look("clean", s)), sigma);
                         }});
    }
    kinds.push_back({"preview 1/4 scale", [size](std::uint32_t s) { return low_res(written_scan(size, s, scan_look("clean", s)), 4); }});
    kinds.push_back({"preview blur 2 of blank", [size](std::uint32_t s) { return blurred(blank_scan(size, s, scan_look("clean", s)), 2); }});
    kinds.push_back({"preview 1/4 of blank", [size](std::uint32_t s) { return low_res(blank_scan(size, s, scan_look("clean", s)), 4); }});
    std::printf("%u seeds from %u, %dx%d; texture when share >= %.2f\n", static_cast<unsigned>(seeds), first, size.width,
                size.height, blankwatch::SCAN_TEXTURE_LEAST);
    for (const Kind& kind : kinds) {
        std::vector<double> shares;
        int textured = 0;
        for (int i = 0; i < seeds; ++i) {
            const blankwatch::PageTexture t = blankwatch::page_texture(kind.make(first + static_cast<std::uint32_t>(i)));
            shares.push_back(t.share);
            textured += blankwatch::has_scan_texture(t) ? 1 : 0;
        }
        std::sort(shares.begin(), shares.end());
        std::printf("%-34s %.3f %.3f %.3f   %d/%d textured\n", kind.name.c_str(), shares.front(),
                    shares[shares.size() / 2], shares.back(), textured, seeds);
    }
    // What the measure costs on a settled 1080p frame, and the greyed-copy test beside it.
    const cv::Mat full = blank_scan(cv::Size(1920, 1080), first, scan_look("clean", first));
    const cv::Mat faded = greyed(full, 0.5, 255);
    const auto ms = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            work();
        }
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 20;
    };
    volatile double sink = 0;
    std::printf("1920x1080: texture %.1f ms, greyed-copy test %.1f ms\n", ms([&] { sink = blankwatch::page_texture(full).share; }),
                ms([&] { sink = blankwatch::is_faded_copy(faded, full) ? 1 : 0; }));
    return 0;
}
