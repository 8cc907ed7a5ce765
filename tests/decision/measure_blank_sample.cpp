// Prints the blank sample's table for chosen parameters, for the measurements
// in docs/DEVELOPMENT.md:
//   measure_blank_sample [radius] [put-back levels] [align 0/1] [dust-drop 0/1] [dust pages 0/1] [sessions] [seed] [put-back radius] [grow levels] [written pages] [unmoved when implausible 0/1] [widen radius] [wide put-back levels, -1 none] [wide put-back radius] [stroke levels, -1 none] [stroke curvature x100] [stroke pixels] [darker levels x10, -10 none] [darker noise x10] [darker gradient x10] [darker pixels] [layout number, -1 all] [darker reach] [sample pages]

#include <cstdio>
#include <cstdlib>

#include <QGuiApplication>

#include "printed_table.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    printed_pages::TableOptions options;
    const auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    options.params.mask_radius = arg(1, options.params.mask_radius);
    options.params.put_back_levels = arg(2, options.params.put_back_levels);
    options.params.align = arg(3, 1) != 0;
    options.params.drop_dust = arg(4, 1) != 0;
    options.dust = arg(5, 0) != 0;
    options.sessions = arg(6, 2);
    options.seed = static_cast<std::uint32_t>(arg(7, 1));
    options.params.put_back_radius = arg(8, options.params.put_back_radius);
    options.params.grow_levels = arg(9, options.params.grow_levels);
    options.written_pages = arg(10, 0);
    options.params.unmoved_when_implausible = arg(11, 0) != 0;
    options.params.widen_radius = arg(12, options.params.widen_radius);
    options.params.wide_levels = arg(13, options.params.wide_levels);
    options.params.wide_radius = arg(14, options.params.wide_radius);
    options.params.stroke_levels = arg(15, options.params.stroke_levels);
    options.params.stroke_curvature = arg(16, static_cast<int>(options.params.stroke_curvature * 100)) / 100.0;
    options.params.stroke_pixels = arg(17, options.params.stroke_pixels);
    options.params.darker_levels = arg(18, static_cast<int>(options.params.darker_levels * 10)) / 10.0;
    options.params.darker_noise = arg(19, static_cast<int>(options.params.darker_noise * 10)) / 10.0;
    options.params.darker_gradient = arg(20, static_cast<int>(options.params.darker_gradient * 10)) / 10.0;
    options.params.darker_pixels = arg(21, options.params.darker_pixels);
    options.layout_only = arg(22, -1);
    options.params.darker_reach = arg(23, options.params.darker_reach);
    options.sample_pages = arg(24, 1);
    const auto table = printed_pages::run_table(options);
    std::printf("put-back radius %d, grow %d, wide put-back %d levels within %d px, stroke %d levels + %.2f x curvature, %d px\n",
                options.params.put_back_radius, options.params.grow_levels, options.params.wide_levels,
                options.params.wide_radius, options.params.stroke_levels, options.params.stroke_curvature,
                options.params.stroke_pixels);
    std::printf("darker than the sample: %.1f levels or %.1f x noise beyond %.1f x change of gradient, %d px\n",
                options.params.darker_levels, options.params.darker_noise, options.params.darker_gradient,
                options.params.darker_pixels);
    std::printf("radius %d, put back %d, align %d, drop dust %d, dusty pages %d, sessions %d, seed %u, sample pages %d\n",
                options.params.mask_radius, options.params.put_back_levels, options.params.align,
                options.params.drop_dust, options.dust, options.sessions, options.seed, options.sample_pages);
    std::fputs(printed_pages::table_text(table).c_str(), stdout);
    int shown = 0;
    for (const std::string& zero : table.at("all").false_zeros) {
        if (++shown <= 12) {
            std::printf("false zero: %s\n", zero.c_str());
        }
    }
    for (const std::string& hidden : table.at("all").hidden) {
        std::printf("hidden: %s\n", hidden.c_str());
    }
    return 0;
}
