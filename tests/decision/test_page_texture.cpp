// The texture measure on seeded frames: blank scans as scanners deliver them
// have it; what a marking application shows while a scan loads has none. The
// seeds here were not among those the bound was chosen on (1-40).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "loading_frames.h"
#include "decision/page_texture.h"

using namespace blankwatch;
using namespace loading_frames;

namespace {

constexpr std::uint32_t FIRST_SEED = 5001;
constexpr int SEEDS = 24;

struct TextureCase {
    std::string name;
    std::function<cv::Mat(cv::Size, std::uint32_t)> make;
    double least_textured;  // share of the seeds that must have scan texture
    double most_textured;   // ... and that may
};

std::vector<TextureCase> texture_cases()
{
    std::vector<TextureCase> cases;
    const auto scan = [](const std::string& kind) {
        return [kind](cv::Size size, std::uint32_t seed) { return blank_scan(size, seed, scan_look(kind, seed)); };
    };
    cases.push_back({"clean blank scan", scan("clean"), 1.0, 1.0});
    cases.push_back({"dusty blank scan", scan("dusty"), 1.0, 1.0});
    // Re-saved at 95, most scans keep their noise; below, more and more are flat,
    // as flat as a preview: those are zeroed only on the evidence the watch
    // gathers of the system's pages (measured in docs/DEVELOPMENT.md).
    cases.push_back({"blank scan, JPEG 95", scan("jpeg95"), 0.75, 1.0});
    for (const Placeholder p : all_placeholders()) {
        cases.push_back({"placeholder: " + placeholder_name(p),
                         [p](cv::Size size, std::uint32_t seed) { return placeholder(size, p, seed); }, 0.0, 0.0});
    }
    cases.push_back({"steep ramp", [](cv::Size size, std::uint32_t) {
                         cv::Mat ramp(size, CV_8UC1);
                         for (int y = 0; y < size.height; ++y) {
                             ramp.row(y).setTo(cv::Scalar(255 - 60 * y / size.height));
                         }
                         return ramp;
                     }, 0.0, 0.0});
    for (const double sigma : {2.0, 4.0, 6.0}) {
        cases.push_back({"written page blurred, sigma " + std::to_string(static_cast<int>(sigma)),
                         [sigma](cv::Size size, std::uint32_t seed) {
                             return blurred(written_scan(size, seed, scan_look("clean", seed)), sigma);
                         }, 0.0, 0.0});
    }
    cases.push_back({"written page at 1/4 scale, enlarged", [](cv::Size size, std::uint32_t seed) {
                         return low_res(written_scan(size, seed, scan_look("clean", seed)), 4);
                     }, 0.0, 0.0});
    cases.push_back({"blank page blurred, sigma 2", [](cv::Size size, std::uint32_t seed) {
                         return blurred(blank_scan(size, seed, scan_look("clean", seed)), 2.0);
                     }, 0.0, 0.0});
    return cases;
}

}  // namespace

TEST(PageTexture, BlankScansHaveScanTextureAndLoadingFramesHaveNone)
{
    for (const cv::Size size : {cv::Size(640, 400), cv::Size(1200, 300), cv::Size(180, 120)}) {
        for (const TextureCase& c : texture_cases()) {
            int textured = 0;
            double least = 1.0;
            double most = 0.0;
            for (int i = 0; i < SEEDS; ++i) {
                const PageTexture t = page_texture(c.make(size, FIRST_SEED + static_cast<std::uint32_t>(i)));
                textured += has_scan_texture(t) ? 1 : 0;
                least = std::min(least, t.share);
                most = std::max(most, t.share);
            }
            std::printf("%4dx%-4d %-40s textured %2d/%d, share %.3f-%.3f\n", size.width, size.height, c.name.c_str(),
                        textured, SEEDS, least, most);
            EXPECT_GE(textured, c.least_textured * SEEDS) << c.name << " at " << size;
            EXPECT_LE(textured, c.most_textured * SEEDS) << c.name << " at " << size;
        }
    }
}

TEST(PageTexture, DensePrintLeavesTheNoiseBetweenItsLinesToBeMeasured)
{
    // A line every 10 px crosses every tile: the paper between the lines still shows its noise.
    const cv::Size size(320, 160);
    cv::Mat grid = blank_scan(size, 7, scan_look("clean", 7));
    for (int x = 0; x < size.width; x += 10) {
        cv::line(grid, {x, 0}, {x, size.height - 1}, cv::Scalar(60), 1);
    }
    const PageTexture scanned = page_texture(grid);
    EXPECT_EQ(scanned.measured_tiles, scanned.tiles);
    EXPECT_TRUE(has_scan_texture(scanned));
    // The same grid drawn on a flat background is no scan.
    cv::Mat drawn(size, CV_8UC1, cv::Scalar(250));
    for (int x = 0; x < size.width; x += 10) {
        cv::line(drawn, {x, 0}, {x, size.height - 1}, cv::Scalar(60), 1);
    }
    EXPECT_FALSE(has_scan_texture(page_texture(drawn)));
}

TEST(FadedCopy, ThePageBeforeGreyedIsACopyAndTheNextScanIsNot)
{
    const cv::Size size(640, 400);
    const cv::Mat written = written_scan(size, 11, scan_look("clean", 11));
    const cv::Mat blank = blank_scan(size, 12, scan_look("clean", 12));
    const cv::Mat smooth = written_scan(size, 13, scan_look("jpeg60", 13));
    // Paper with sensor noise of one level and nothing else: its gray spreads by about a level.
    ScanLook quiet_look;
    quiet_look.mottle = 0.0;
    quiet_look.shading = 0.0;
    const cv::Mat quiet = blank_scan(size, 15, quiet_look);
    // White paper with sensor noise of a level that the white clips on one side, as the stand-in draws it:
    // it spreads by little over half a level.
    const auto white_noise = [&](std::uint32_t seed) {
        cv::Mat noise(size, CV_32F);
        cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 255.0, 1.0);
        cv::Mat white;
        noise.convertTo(white, CV_8U);
        return white;
    };
    struct Case {
        const char* name;
        cv::Mat before;
        cv::Mat now;
        bool faded;
    };
    const std::vector<Case> cases = {
        {"written page at half contrast towards white", written, greyed(written, 0.5, 255), true},
        {"written page at 30 % towards mid grey", written, greyed(written, 0.3, 128), true},
        {"written page at 85 % towards white", written, greyed(written, 0.85, 255), true},
        {"blank scan at half contrast", blank, greyed(blank, 0.5, 255), true},
        {"quiet blank scan at half contrast, a spinner over it", quiet, [&] {
             cv::Mat g = greyed(quiet, 0.5, 255);
             cv::circle(g, {320, 200}, 16, cv::Scalar(200), 3, cv::LINE_AA);
             return g;
         }(), true},
        {"the next quiet blank scan", quiet, blank_scan(size, 16, quiet_look), false},
        {"white paper after white paper, both nearly flat", white_noise(17), white_noise(18), false},
        {"a nearly flat frame that shares a tenth of the page's pixels", white_noise(17), [&] {
             cv::Mat loose = white_noise(19);
             cv::Mat shared(size, CV_8U);
             cv::RNG(20).fill(shared, cv::RNG::UNIFORM, 0, 10);
             white_noise(17).copyTo(loose, shared == 0);
             return loose;
         }(), false},
        {"smooth written page at 60 %", smooth, greyed(smooth, 0.6, 230), true},
        {"written page greyed with a spinner over it", written, [&] {
             cv::Mat g = greyed(written, 0.5, 255);
             cv::circle(g, {320, 200}, 20, cv::Scalar(120), 3, cv::LINE_AA);
             return g;
         }(), true},
        {"the page itself", written, written, false},
        {"the page a little darker, full contrast", written, greyed(written, 0.97, 0), false},
        {"the next blank scan", blank, blank_scan(size, 14, scan_look("clean", 12)), false},
        {"a written page after a blank one", blank, written, false},
        {"a white placeholder after a page", written, placeholder(size, Placeholder::white, 1), false},
        {"the page blurred", written, blurred(written, 2.0), false},
        {"the page before a white one", placeholder(size, Placeholder::white, 1), placeholder(size, Placeholder::light_grey, 1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_faded_copy(c.now, c.before), c.faded) << c.name;
    }
    EXPECT_FALSE(is_faded_copy(greyed(written, 0.5, 255)(cv::Rect(0, 0, 320, 200)), written)) << "another size";
}
