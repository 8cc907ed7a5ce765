// Over 400 lines: the sample's alignment, level fit and measure share the file-local steps and are tuned together.
#include "decision/blank_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/rule_steps.h"

namespace blankwatch {

namespace {

constexpr int COARSE_ITERATIONS = 40;
constexpr int FINE_ITERATIONS = 15;
constexpr double STOP_CHANGE = 1e-4;  // of the correlation between two iterations
constexpr double STRUCTURE_SIGMA = 1.0;
constexpr int STRUCTURE_PAPER_RADIUS = 7;
constexpr double STRUCTURE_NOISE_LEVELS = 12.0;
// Holds the directions the structure does not fix (a lone vertical edge says
// nothing about vertical shift or scale) at the unmoved warp: a pull towards it
// of this share of the largest curvature.
constexpr double PRIOR = 1e-3;

cv::Mat smoothed_of(const cv::Mat& gray)
{
    cv::Mat smoothed;
    cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
    return smoothed;
}

cv::Mat square(int radius)
{
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius + 1, 2 * radius + 1));
}

cv::Size structure_size(cv::Size full)
{
    const double scale = std::min(1.0, static_cast<double>(SAMPLE_ALIGN_SIDE) / std::max(full.width, full.height));
    return {std::max(1, static_cast<int>(std::lround(full.width * scale))),
            std::max(1, static_cast<int>(std::lround(full.height * scale)))};
}

// The dark structure for the alignment: how much darker than the paper
// around it each pixel of the shrunk image is, with the scanner's noise cut
// off, gently blurred so that thin printed lines a pixel or two off still overlap.
cv::Mat structure_of(const cv::Mat& gray, cv::Size size)
{
    cv::Mat small;
    if (size == gray.size()) {
        small = gray;
    } else {
        cv::resize(gray, small, size, 0, 0, cv::INTER_AREA);
    }
    cv::Mat paper;
    cv::dilate(small, paper, square(STRUCTURE_PAPER_RADIUS));
    cv::Mat darkness;
    cv::subtract(paper, small, darkness);
    cv::Mat floats;
    darkness.convertTo(floats, CV_32F, 1.0, -STRUCTURE_NOISE_LEVELS);
    cv::max(floats, 0.0, floats);
    cv::GaussianBlur(floats, floats, cv::Size(0, 0), STRUCTURE_SIGMA);
    return floats;
}

cv::Mat coarse_of(const cv::Mat& structure)
{
    cv::Mat coarse;
    cv::pyrDown(structure, coarse);
    return coarse;
}

// One image's part of the enhanced correlation coefficient: zero mean inside
// the valid area, zero outside.
double zero_mean(cv::Mat& image, const cv::Mat& valid)
{
    const cv::Scalar mean = cv::mean(image, valid);
    cv::subtract(image, mean, image);
    image.setTo(0, valid == 0);
    return cv::norm(image);
}

// Affine ECC (maximising the correlation of the template with the warped
// image) by Gauss-Newton steps, on one level. `warp` maps template pixels to
// image pixels and is refined in place. Returns the last correlation, or NaN
// when the iteration broke down.
// Over 80 lines: one Gauss-Newton level of the alignment, whose buffers are reused across its iterations.
double ecc_level(const cv::Mat& templ, const cv::Mat& image, cv::Matx23d& warp, int iterations)
{
    cv::Mat grad_x;
    cv::Mat grad_y;
    cv::Sobel(image, grad_x, CV_32F, 1, 0, 3, 1.0 / 8.0);
    cv::Sobel(image, grad_y, CV_32F, 0, 1, 3, 1.0 / 8.0);
    const cv::Mat ones(image.size(), CV_8UC1, cv::Scalar(255));

    // Template coordinates about the centre, in half-sides, so that the six
    // parameters weigh alike in the damping.
    const double cx = (templ.cols - 1) / 2.0;
    const double cy = (templ.rows - 1) / 2.0;
    const double unit = std::max(1.0, std::max(cx, cy));
    cv::Mat xs(templ.size(), CV_32F);
    cv::Mat ys(templ.size(), CV_32F);
    for (int y = 0; y < templ.rows; ++y) {
        auto* xr = xs.ptr<float>(y);
        auto* yr = ys.ptr<float>(y);
        for (int x = 0; x < templ.cols; ++x) {
            xr[x] = static_cast<float>((x - cx) / unit);
            yr[x] = static_cast<float>((y - cy) / unit);
        }
    }

    cv::Mat warped;
    cv::Mat warped_gx;
    cv::Mat warped_gy;
    cv::Mat valid;
    cv::Mat jacobian[6];
    double rho = std::nan("");
    double last_rho = -2.0;
    // A step that breaks down keeps the best warp reached before it.
    double best_rho = std::nan("");
    cv::Matx23d best_warp = warp;
    const auto best = [&] {
        warp = best_warp;
        return best_rho;
    };
    for (int i = 0; i < iterations; ++i) {
        const cv::Mat map(warp);
        const int flags = cv::INTER_LINEAR | cv::WARP_INVERSE_MAP;
        cv::warpAffine(image, warped, map, templ.size(), flags);
        cv::warpAffine(grad_x, warped_gx, map, templ.size(), flags);
        cv::warpAffine(grad_y, warped_gy, map, templ.size(), flags);
        cv::warpAffine(ones, valid, map, templ.size(), cv::INTER_NEAREST | cv::WARP_INVERSE_MAP);
        cv::erode(valid, valid, square(1));
        if (static_cast<std::size_t>(cv::countNonZero(valid)) < templ.total() / 4) {
            return best();
        }
        cv::Mat t = templ.clone();
        const double t_norm = zero_mean(t, valid);
        const double w_norm = zero_mean(warped, valid);
        if (t_norm <= 0.0 || w_norm <= 0.0) {
            return best();
        }
        warped_gx.setTo(0, valid == 0);
        warped_gy.setTo(0, valid == 0);

        jacobian[0] = warped_gx.mul(xs);
        jacobian[1] = warped_gx.mul(ys);
        jacobian[2] = warped_gx;
        jacobian[3] = warped_gy.mul(xs);
        jacobian[4] = warped_gy.mul(ys);
        jacobian[5] = warped_gy;

        cv::Matx66d hessian;
        cv::Vec6d image_proj;
        cv::Vec6d templ_proj;
        for (int a = 0; a < 6; ++a) {
            for (int b = a; b < 6; ++b) {
                hessian(a, b) = hessian(b, a) = jacobian[a].dot(jacobian[b]);
            }
            image_proj[a] = jacobian[a].dot(warped);
            templ_proj[a] = jacobian[a].dot(t);
        }
        const double correlation = t.dot(warped);
        rho = correlation / (t_norm * w_norm);
        if (!std::isfinite(rho)) {
            return best();
        }
        if (!(rho <= best_rho)) {
            best_rho = rho;
            best_warp = warp;
        }
        if (std::fabs(rho - last_rho) < STOP_CHANGE) {
            break;
        }
        last_rho = rho;

        double largest = 0.0;
        for (int a = 0; a < 6; ++a) {
            largest = std::max(largest, hessian(a, a));
        }
        const double pull = PRIOR * largest;
        for (int a = 0; a < 6; ++a) {
            hessian(a, a) += pull;
        }
        // The warp's distance from the unmoved one, in the parameters of the steps.
        const cv::Vec6d moved((warp(0, 0) - 1.0) * unit, warp(0, 1) * unit,
                              warp(0, 0) * cx + warp(0, 1) * cy + warp(0, 2) - cx, warp(1, 0) * unit,
                              (warp(1, 1) - 1.0) * unit, warp(1, 0) * cx + warp(1, 1) * cy + warp(1, 2) - cy);
        cv::Matx66d inverse;
        if (largest <= 0.0 || cv::invert(hessian, inverse, cv::DECOMP_CHOLESKY) == 0.0) {
            return best();
        }
        const double lambda_n = w_norm * w_norm - image_proj.dot(inverse * image_proj);
        const double lambda_d = correlation - templ_proj.dot(inverse * image_proj);
        if (lambda_d <= 0.0) {
            return best();
        }
        const double lambda = lambda_n / lambda_d;
        const cv::Mat error = lambda * t - warped;
        cv::Vec6d error_proj;
        for (int a = 0; a < 6; ++a) {
            error_proj[a] = jacobian[a].dot(error) - pull * moved[a];
        }
        const cv::Vec6d delta = inverse * error_proj;
        for (int row = 0; row < 2; ++row) {
            const double du = delta[3 * row];
            const double dv = delta[3 * row + 1];
            warp(row, 0) += du / unit;
            warp(row, 1) += dv / unit;
            warp(row, 2) += delta[3 * row + 2] - (du * cx + dv * cy) / unit;
        }
    }
    return best();
}

// Correlation of the template with the image under a warp, without refining it.
double correlation_at(const cv::Mat& templ, const cv::Mat& image, const cv::Matx23d& warp)
{
    cv::Matx23d copy = warp;
    return ecc_level(templ, image, copy, 1);
}

cv::Matx33d homogeneous(const cv::Matx23d& m)
{
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), 0, 0, 1};
}

// Pixel centres of a full-size image in the coordinates of one resized by (sx, sy).
cv::Matx33d to_resized(double sx, double sy)
{
    return {sx, 0, 0.5 * sx - 0.5, 0, sy, 0.5 * sy - 0.5, 0, 0, 1};
}

cv::Matx23d affine_part(const cv::Matx33d& m)
{
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2)};
}

bool within_bounds(const cv::Matx23d& warp, cv::Size size)
{
    const double a = warp(0, 0);
    const double b = warp(0, 1);
    const double c = warp(1, 0);
    const double d = warp(1, 1);
    if (!std::isfinite(a + b + c + d + warp(0, 2) + warp(1, 2))) {
        return false;
    }
    // Lengths of the two axes and the turn between them.
    const double x_axis = std::hypot(a, c);
    const double y_axis = std::hypot(b, d);
    const double turn_x = std::atan2(c, a);
    const double turn_y = std::atan2(-b, d);
    const double most_turn = SAMPLE_MOST_TURN_DEGREES * CV_PI / 180.0;
    if (std::fabs(x_axis - 1.0) > SAMPLE_MOST_SCALE || std::fabs(y_axis - 1.0) > SAMPLE_MOST_SCALE ||
        std::fabs(turn_x) > most_turn || std::fabs(turn_y) > most_turn) {
        return false;
    }
    const double cx = (size.width - 1) / 2.0;
    const double cy = (size.height - 1) / 2.0;
    const double moved_x = a * cx + b * cy + warp(0, 2) - cx;
    const double moved_y = c * cx + d * cy + warp(1, 2) - cy;
    return std::hypot(moved_x, moved_y) <= SAMPLE_MOST_SHIFT;
}

// The 8-connected groups of `marks` that `pick(stats, label)` accepts, 255 on a
// black image; `stats` as cv::connectedComponentsWithStats gives them.
template <typename Pick>
cv::Mat picked_groups(const cv::Mat& marks, Pick pick)
{
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(marks, labels, stats, centroids, 8, CV_32S);
    std::vector<std::uint8_t> picked(static_cast<std::size_t>(count), 0);  // label 0, the background, stays 0
    bool any = false;
    for (int label = 1; label < count; ++label) {
        if (pick(stats, label)) {
            picked[static_cast<std::size_t>(label)] = 255;
            any = true;
        }
    }
    cv::Mat groups = cv::Mat::zeros(marks.size(), CV_8UC1);
    if (!any) {
        return groups;
    }
    for (int y = 0; y < marks.rows; ++y) {
        const auto* label_row = labels.ptr<std::int32_t>(y);
        auto* row = groups.ptr<std::uint8_t>(y);
        for (int x = 0; x < marks.cols; ++x) {
            row[x] = picked[static_cast<std::size_t>(label_row[x])];
        }
    }
    return groups;
}

// Connected groups of marks that fit in side x side, cleared; returns the pixels cleared.
std::int64_t drop_dust(cv::Mat& marked, int side = DUST_SIDE)
{
    const cv::Mat dust = picked_groups(marked, [side](const cv::Mat& stats, int label) {
        return stats.at<int>(label, cv::CC_STAT_WIDTH) <= side && stats.at<int>(label, cv::CC_STAT_HEIGHT) <= side;
    });
    const std::int64_t cleared = cv::countNonZero(dust);
    marked.setTo(0, dust);
    return cleared;
}

// Seeds plus every pixel of `more` that is connected (8-way) to a seed through `more`.
cv::Mat grown_into(const cv::Mat& seeds, const cv::Mat& more)
{
    const cv::Mat both = seeds | more;
    cv::Mat labels;
    const int count = cv::connectedComponents(both, labels, 8, CV_32S);
    std::vector<std::uint8_t> seeded(static_cast<std::size_t>(count), 0);
    for (int y = 0; y < seeds.rows; ++y) {
        const auto* seed_row = seeds.ptr<std::uint8_t>(y);
        const auto* label_row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < seeds.cols; ++x) {
            if (seed_row[x] != 0) {
                seeded[static_cast<std::size_t>(label_row[x])] = 1;
            }
        }
    }
    cv::Mat grown(seeds.size(), CV_8UC1);
    for (int y = 0; y < seeds.rows; ++y) {
        const auto* label_row = labels.ptr<std::int32_t>(y);
        auto* row = grown.ptr<std::uint8_t>(y);
        for (int x = 0; x < seeds.cols; ++x) {
            row[x] = label_row[x] != 0 && seeded[static_cast<std::size_t>(label_row[x])] != 0 ? 255 : 0;
        }
    }
    return grown;
}

// Marked pixels darker than the aligned sample by more than the tolerance
// there, in connected groups of at least `pixels`.
cv::Mat strokes_against_print(const cv::Mat& sample, const cv::Mat& page, const cv::Mat& tolerance,
                              const cv::Mat& candidates, int pixels)
{
    cv::Mat darker;
    cv::subtract(sample, page, darker);  // saturates at 0
    const cv::Mat over = (darker > tolerance) & candidates;
    if (cv::countNonZero(over) < pixels) {
        return cv::Mat::zeros(over.size(), CV_8UC1);
    }
    return picked_groups(over, [pixels](const cv::Mat& stats, int label) {
        return stats.at<int>(label, cv::CC_STAT_AREA) >= pixels;
    });
}

// The darkening test keeps this far from the page's edge, where the blur and
// the run reach past it.
constexpr int DARKER_BORDER = 8;

cv::Mat blurred_of(const cv::Mat& gray)
{
    cv::Mat floats;
    gray.convertTo(floats, CV_32F);
    cv::GaussianBlur(floats, floats, cv::Size(0, 0), SAMPLE_DARKER_SIGMA);
    return floats;
}

cv::Size run_box(int along)
{
    return along == 0 ? cv::Size(1, SAMPLE_DARKER_RUN) : cv::Size(SAMPLE_DARKER_RUN, 1);
}

// The robust spread (1.4826 x median absolute deviation) of a float image,
// from every fourth pixel each way: paper, most of any page, sets it.
double noise_of(const cv::Mat& image)
{
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>((image.rows / 4 + 1) * (image.cols / 4 + 1)));
    for (int y = 0; y < image.rows; y += 4) {
        const auto* row = image.ptr<float>(y);
        for (int x = 0; x < image.cols; x += 4) {
            values.push_back(row[x]);
        }
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const float median = *middle;
    for (float& v : values) {
        v = std::fabs(v - median);
    }
    std::nth_element(values.begin(), middle, values.end());
    return 1.4826 * *middle;
}

// Whether a connected group of at least params.darker_pixels within `under` is
// darker than the aligned sample in a way a misalignment does not explain.
bool has_darker_stroke(const cv::Mat& page, const cv::Mat& sample, const cv::Mat (&change)[2], const cv::Mat& under,
                       const SampleParams& params)
{
    const cv::Mat darkening = sample - blurred_of(page);
    const double floor = std::max(params.darker_levels, params.darker_noise * noise_of(darkening));
    cv::Mat left[2];
    for (int along = 0; along < 2; ++along) {
        cv::blur(darkening, left[along], run_box(along));
        cv::subtract(darkening, left[along], left[along]);
        cv::scaleAdd(change[along], -params.darker_gradient, left[along], left[along]);
    }
    // Along the row where the gradient changes less there than along the column.
    cv::Mat by_row;
    cv::compare(change[1], change[0], by_row, cv::CMP_LT);
    left[1].copyTo(left[0], by_row);
    cv::Mat candidates = (left[0] > floor) & under;
    const cv::Rect inside(DARKER_BORDER, DARKER_BORDER, page.cols - 2 * DARKER_BORDER, page.rows - 2 * DARKER_BORDER);
    if (inside.width <= 0 || inside.height <= 0) {
        return false;
    }
    cv::Mat kept = cv::Mat::zeros(candidates.size(), CV_8UC1);
    candidates(inside).copyTo(kept(inside));
    if (cv::countNonZero(kept) < params.darker_pixels) {
        return false;
    }
    const int pixels = params.darker_pixels;
    const int side = params.darker_least_side;
    return cv::countNonZero(picked_groups(kept, [pixels, side](const cv::Mat& stats, int label) {
               return stats.at<int>(label, cv::CC_STAT_AREA) >= pixels &&
                      (stats.at<int>(label, cv::CC_STAT_WIDTH) >= side ||
                       stats.at<int>(label, cv::CC_STAT_HEIGHT) >= side);
           })) > 0;
}

// Levels a page's scan may differ from the sample's scan, beyond which the
// fit is not believed and the page is compared as it is.
constexpr double MOST_LEVEL_SHIFT = 40.0;
constexpr double LEAST_GAIN = 0.7;
constexpr double MOST_GAIN = 1.4;
// A pixel this much darker on the page than on the sample is left out of the
// print's fit, as ink over print; a change of scan moves print less.
constexpr int INK_OVER_PRINT = 20;
// Pixels a level needs to be fitted on.
constexpr int LEAST_FIT_PIXELS = 100;

// Counts of levels, of every other pixel each way of a page.
struct Histogram {
    int counts[256] = {};
    int total = 0;
    void add(std::uint8_t level)
    {
        ++counts[level];
        ++total;
    }
    // The median, finer than whole levels; -1 when fewer than LEAST_FIT_PIXELS are in.
    double median() const
    {
        if (total < LEAST_FIT_PIXELS) {
            return -1.0;
        }
        int seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += counts[level];
            if (2 * seen >= total) {
                const double before = seen - counts[level];
                return level - 0.5 + (total / 2.0 - before) / std::max(1, counts[level]);
            }
        }
        return 255.0;
    }
};

// The darkest of the 3 x 3 neighbourhood of (x, y), cut to the image.
std::uint8_t darkest_near(const cv::Mat& image, int x, int y)
{
    std::uint8_t darkest = 255;
    for (int v = std::max(0, y - 1); v <= std::min(image.rows - 1, y + 1); ++v) {
        const auto* row = image.ptr<std::uint8_t>(v);
        for (int u = std::max(0, x - 1); u <= std::min(image.cols - 1, x + 1); ++u) {
            darkest = std::min(darkest, row[u]);
        }
    }
    return darkest;
}

// Calls visit(x, y, page level, sample level) for every other pixel each way that is `under` or not.
template <typename Visit>
void each_pixel(const cv::Mat& page, const cv::Mat& sample, const cv::Mat& under, bool set, Visit visit)
{
    for (int y = 0; y < page.rows; y += 2) {
        const auto* p = page.ptr<std::uint8_t>(y);
        const auto* q = sample.ptr<std::uint8_t>(y);
        const auto* u = under.ptr<std::uint8_t>(y);
        for (int x = 0; x < page.cols; x += 2) {
            if ((u[x] != 0) == set) {
                visit(x, y, p[x], q[x]);
            }
        }
    }
}

}  // namespace

// Over 80 lines: one least-squares fit of the page's grays onto the sample's, its checks beside its sums.
LevelFit fit_levels(const cv::Mat& page, const cv::Mat& sample, const cv::Mat& under, double same_scan_levels)
{
    LevelFit fit;
    // Paper: what both call paper, away from the print.
    Histogram paper_of_sample;
    Histogram paper_of_page;
    each_pixel(page, sample, under, false, [&](int, int, std::uint8_t p, std::uint8_t q) {
        paper_of_page.add(p);
        paper_of_sample.add(q);
    });
    const double paper_sample = paper_of_sample.median();
    const double paper_page = paper_of_page.median();
    if (paper_sample < 0.0 || paper_page < 0.0) {
        return fit;
    }
    // Print: the darkest of each 3 x 3 neighbourhood, on both, where the
    // sample's is well below the paper; fine print a fraction of a pixel off
    // is darkest somewhere in it on both. And the middle of the print's edges,
    // where a gamma shows most.
    const double depth = 40.0;
    Histogram print_of_sample;
    Histogram print_of_page;
    each_pixel(page, sample, under, true, [&](int x, int y, std::uint8_t, std::uint8_t) {
        const std::uint8_t q = darkest_near(sample, x, y);
        if (q < paper_sample - depth) {
            // Ink over the print would pull the page's print level darker, and
            // the mapping would then lighten the ink: what is far darker than
            // the sample is no print to fit on.
            const std::uint8_t p = darkest_near(page, x, y);
            if (p + INK_OVER_PRINT >= q) {
                print_of_sample.add(q);
                print_of_page.add(p);
            }
        }
    });
    const double print_sample = print_of_sample.median();
    const double print_page = print_of_page.median();
    std::vector<std::pair<double, double>> knots;  // page level -> sample level
    if (print_sample >= 0.0 && print_page >= 0.0 && paper_page - print_page > 20.0) {
        knots.emplace_back(print_page, print_sample);
        const double low = print_sample + 0.35 * (paper_sample - print_sample);
        const double high = print_sample + 0.65 * (paper_sample - print_sample);
        Histogram middle_of_sample;
        Histogram middle_of_page;
        each_pixel(page, sample, under, true, [&](int, int, std::uint8_t p, std::uint8_t q) {
            if (q > low && q < high && p + INK_OVER_PRINT >= q) {
                middle_of_sample.add(q);
                middle_of_page.add(p);
            }
        });
        const double middle_sample = middle_of_sample.median();
        const double middle_page = middle_of_page.median();
        if (middle_sample >= 0.0 && middle_page > print_page + 5.0 && middle_page < paper_page - 5.0) {
            knots.emplace_back(middle_page, middle_sample);
        }
    }
    knots.emplace_back(paper_page, paper_sample);
    // An unchanged scan is compared as it is: the fit's own few tenths of a
    // level would only move answers that lie on print back and forth.
    if (std::all_of(knots.begin(), knots.end(), [&](const auto& k) { return std::fabs(k.first - k.second) <= same_scan_levels; })) {
        return fit;
    }
    // Believed only as a change of scan: rising, a gain near 1, a shift of a few tens of levels.
    for (std::size_t i = 0; i < knots.size(); ++i) {
        if (std::fabs(knots[i].first - knots[i].second) > MOST_LEVEL_SHIFT) {
            return fit;
        }
        if (i > 0) {
            const double gain = (knots[i].second - knots[i - 1].second) / (knots[i].first - knots[i - 1].first);
            if (!(gain >= LEAST_GAIN && gain <= MOST_GAIN)) {
                return fit;
            }
        }
    }
    // Below the darkest knot and above the lightest, the nearest segment's gain
    // carries on (a gain of 1 with the paper alone).
    const auto gain_of = [&](std::size_t a, std::size_t b) {
        return knots.size() < 2 ? 1.0 : (knots[b].second - knots[a].second) / (knots[b].first - knots[a].first);
    };
    fit.table = cv::Mat(1, 256, CV_8UC1);
    for (int level = 0; level < 256; ++level) {
        double mapped = 0.0;
        if (level <= knots.front().first) {
            mapped = knots.front().second + (level - knots.front().first) * gain_of(0, 1);
        } else if (level >= knots.back().first) {
            const std::size_t last = knots.size() - 1;
            mapped = knots.back().second + (level - knots.back().first) * gain_of(last > 0 ? last - 1 : 0, last);
        } else {
            std::size_t i = 1;
            while (knots[i].first < level) {
                ++i;
            }
            mapped = knots[i - 1].second + (level - knots[i - 1].first) * gain_of(i - 1, i);
        }
        fit.table.at<std::uint8_t>(level) = cv::saturate_cast<std::uint8_t>(mapped);
    }
    fit.paper_shift = paper_sample - paper_page;
    fit.knots = static_cast<int>(knots.size());
    return fit;
}

namespace {

void check_params(const SampleParams& params)
{
    if (params.mask_radius < 0 || params.put_back_levels < 0 || params.put_back_radius < 0 ||
        params.wide_radius < 0 || params.stroke_curvature < 0.0 || params.stroke_pixels < 1) {
        throw std::invalid_argument("BlankSample needs a radius and levels of at least 0");
    }
}

// The byte maps of a sample, in the channels of one image.
enum LevelMap { SMOOTHED, DARKEST, DARKEST_WIDE, TOLERANCE, LEVEL_MAPS };
constexpr double DARKENING_UNITS = 64.0;

}  // namespace

BlankSample::BlankSample(const cv::Mat& gray, SampleParams params)
    : BlankSample(std::vector<cv::Mat>{gray}, params)
{
}

BlankSample::BlankSample(const std::vector<cv::Mat>& grays, SampleParams params) : params_(params)
{
    check_params(params);
    if (grays.empty() || grays.size() > static_cast<std::size_t>(SAMPLE_MOST_PAGES)) {
        throw std::invalid_argument("BlankSample needs 1 to 5 blank pages");
    }
    for (const cv::Mat& gray : grays) {
        decision::check_gray(gray, "BlankSample");
        if (gray.size() != grays.front().size()) {
            throw std::invalid_argument("BlankSample needs blank pages of one size");
        }
    }
    size_ = grays.front().size();
    // The first page sets where the print lies; the alignment needs its structure alone.
    const cv::Size small = structure_size(size_);
    structure_scale_ = {static_cast<double>(small.width) / size_.width,
                        static_cast<double>(small.height) / size_.height};
    structure_ = structure_of(grays.front(), small);
    coarse_ = coarse_of(structure_);
    std::vector<cv::Mat> aligned{grays.front().clone()};
    for (std::size_t i = 1; i < grays.size(); ++i) {
        const SampleAlignment a = align(grays[i]);
        if (!a.plausible) {
            // Another question's page, or paper with too little print to
            // align (where the sample is never laid over a page anyway).
            continue;
        }
        cv::Mat onto;
        cv::warpAffine(grays[i], onto, cv::Mat(a.sample_to_page), size_, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
        aligned.push_back(onto);
    }
    pages_ = static_cast<int>(aligned.size());
    prepare(aligned);
}

void BlankSample::prepare(const std::vector<cv::Mat>& aligned)
{
    const SampleParams& params = params_;
    gray_ = aligned.front();
    // Over several blank pages, what any of them marks is print, and the
    // darkest any of them is at a pixel is how dark blank print gets there.
    cv::Mat marks = marked_pixels(gray_);
    smoothed_ = smoothed_of(gray_);
    for (std::size_t i = 1; i < aligned.size(); ++i) {
        marks |= marked_pixels(aligned[i]);
        cv::min(smoothed_, smoothed_of(aligned[i]), smoothed_);
    }
    cv::dilate(marks, mask_, square(params.mask_radius));
    marks.release();
    // The byte maps in one image, so that a page needs one warp for them.
    cv::Mat levels[LEVEL_MAPS];
    levels[SMOOTHED] = smoothed_;
    cv::erode(smoothed_, levels[DARKEST], square(params.put_back_radius));
    if (params.wide_levels >= 0) {
        cv::erode(smoothed_, levels[DARKEST_WIDE], square(params.wide_radius));
    } else {
        levels[DARKEST_WIDE] = cv::Mat::zeros(size_, CV_8UC1);
    }
    if (params.stroke_levels >= 0) {
        cv::Mat curvature;
        cv::Laplacian(smoothed_, curvature, CV_32F, 1);
        curvature = cv::abs(curvature);
        cv::dilate(curvature, curvature, square(1));
        // Bytes (saturated at 255, beyond any darkening) keep the per-page warp cheap.
        curvature.convertTo(levels[TOLERANCE], CV_8U, params.stroke_curvature, params.stroke_levels);
    } else {
        levels[TOLERANCE] = cv::Mat::zeros(size_, CV_8UC1);
    }
    cv::merge(levels, LEVEL_MAPS, levels_);
    smoothed_.release();
    if (params.darker_levels >= 0.0) {
        // The blurred sample and how much its gradient changes along a column
        // and along a row, in one image so that a page needs one warp.
        cv::Mat maps[3];
        maps[0] = blurred_of(gray_);
        cv::Mat gradient[2];
        cv::Sobel(maps[0], gradient[0], CV_32F, 1, 0, 3, 1.0 / 8.0);
        cv::Sobel(maps[0], gradient[1], CV_32F, 0, 1, 3, 1.0 / 8.0);
        for (int along = 0; along < 2; ++along) {
            cv::Mat mean_x;
            cv::Mat mean_y;
            cv::blur(gradient[0], mean_x, run_box(along));
            cv::blur(gradient[1], mean_y, run_box(along));
            cv::magnitude(gradient[0] - mean_x, gradient[1] - mean_y, maps[1 + along]);
            cv::dilate(maps[1 + along], maps[1 + along], square(1));
        }
        // In 1/64 of a level: half the bytes of floats, finer than any threshold.
        cv::Mat fixed;
        cv::merge(maps, 3, fixed);
        fixed.convertTo(darkening_maps_, CV_16UC3, DARKENING_UNITS);
    }
}

SampleAlignment BlankSample::align(const cv::Mat& page) const
{
    decision::check_gray(page, "BlankSample::align");
    if (!fits(page)) {
        throw std::invalid_argument("BlankSample::align needs a page of the sample's size");
    }
    const cv::Mat page_structure = structure_of(page, structure_.size());
    const cv::Mat page_coarse = coarse_of(page_structure);
    SampleAlignment result;
    const cv::Matx23d identity(1, 0, 0, 0, 1, 0);

    cv::Matx23d warp = identity;
    double rho = ecc_level(coarse_, page_coarse, warp, COARSE_ITERATIONS);
    if (std::isfinite(rho)) {
        // x_fine = 2 x_coarse.
        warp(0, 2) *= 2.0;
        warp(1, 2) *= 2.0;
        rho = ecc_level(structure_, page_structure, warp, FINE_ITERATIONS);
    }
    const cv::Matx33d down = to_resized(structure_scale_.width, structure_scale_.height);
    const cv::Matx23d full = affine_part(down.inv() * homogeneous(warp) * down);
    result.converged = std::isfinite(rho);
    result.found = full;
    result.found_correlation = rho;
    result.plausible = result.converged && rho >= SAMPLE_LEAST_CORRELATION && within_bounds(full, size_);
    if (result.plausible) {
        result.sample_to_page = full;
        result.correlation = rho;
    } else {
        result.correlation = correlation_at(structure_, page_structure, identity);
    }
    return result;
}

// Over 80 lines: one page measured against the sample, in the order of the steps the developer notes list.
SampleMeasure BlankSample::measure(const cv::Mat& page, const BlankRule& rule, cv::Mat* ink_out) const
{
    decision::check_gray(page, "BlankSample::measure");
    if (!fits(page)) {
        throw std::invalid_argument("BlankSample::measure needs a page of the sample's size");
    }
    SampleMeasure result;
    if (params_.align) {
        result.alignment = align(page);
        if (!result.alignment.plausible && !params_.unmoved_when_implausible) {
            // Laid over a page it does not match, the sample could take off
            // what is written; the page is judged as without a sample.
            result.page = measure_page(page, rule.mark_window);
            result.marked_before = result.page.marked;
            return result;
        }
    }
    result.sample_used = true;

    cv::Mat marked = marked_pixels(page);
    result.marked_before = cv::countNonZero(marked);
    cv::Mat smoothed = smoothed_of(page);

    cv::Mat mask;
    cv::Mat levels[LEVEL_MAPS];
    const bool moved = result.alignment.sample_to_page != cv::Matx23d(1, 0, 0, 0, 1, 0);
    if (moved) {
        const cv::Mat map(result.alignment.sample_to_page);
        // Beyond the sample's edge nothing is taken off the page.
        cv::warpAffine(mask_, mask, map, size_, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::Mat warped;
        cv::warpAffine(levels_, warped, map, size_, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::split(warped, levels);
    } else {
        mask = mask_;
        cv::split(levels_, levels);
    }
    const cv::Mat& sample = levels[SMOOTHED];
    const cv::Mat& darkest = levels[DARKEST];
    const cv::Mat& darkest_wide = levels[DARKEST_WIDE];
    const cv::Mat& tolerance = levels[TOLERANCE];
    const cv::Mat under = mask != 0;
    // The page in the sample's grays: a scan lighter or darker than the
    // sample's would otherwise take ink for print, or print for ink.
    cv::Mat mapped_page = page;
    if (params_.fit_levels) {
        result.levels = fit_levels(smoothed, sample, under, params_.same_scan_levels);
        if (!result.levels.table.empty()) {
            cv::LUT(smoothed, result.levels.table, smoothed);
            // Into an image of its own: `mapped_page` still shares the caller's pixels.
            cv::Mat mapped;
            cv::LUT(page, result.levels.table, mapped);
            mapped_page = mapped;
        }
    }
    // Printed matter: under the mask and not clearly darker than the sample there.
    cv::Mat darker;
    cv::subtract(darkest, cv::Scalar(params_.put_back_levels), darker);  // saturates at 0
    cv::Mat ink = marked.clone();
    cv::Mat printed = under & (smoothed >= darker);
    if (params_.wide_levels >= 0) {
        cv::Mat darker_wide;
        cv::subtract(darkest_wide, cv::Scalar(params_.wide_levels), darker_wide);
        printed &= smoothed >= darker_wide;
    }
    ink.setTo(0, printed);
    if (params_.stroke_levels >= 0) {
        ink |= strokes_against_print(sample, smoothed, tolerance, (marked != 0) & under, params_.stroke_pixels);
    }
    if (params_.grow_levels >= 0) {
        // Under the mask, what is darker than the sample at the same pixel and
        // joins ink that counts is the rest of that stroke.
        cv::Mat slightly;
        cv::subtract(sample, cv::Scalar(params_.grow_levels), slightly);
        const cv::Mat candidate = (marked != 0) & under & (smoothed < slightly);
        ink = grown_into(ink, candidate);
    }
    if (params_.drop_dust) {
        result.dust_removed = drop_dust(ink);
    }
    if (params_.widen_radius > 0) {
        // From groups larger than a speck of dust: a speck beside a printed
        // line would take the line's marks with it.
        cv::Mat seeds = ink;
        if (params_.widen_from_specks == false) {
            seeds = ink.clone();
            drop_dust(seeds, params_.speck_side);
        }
        cv::Mat near;
        cv::dilate(seeds, near, square(params_.widen_radius));
        ink |= near & marked;
    }
    marked = ink;
    if (ink_out != nullptr) {
        *ink_out = marked;
    }
    result.page = measure_marks(marked, page, rule.mark_window);
    // A dot or a dash off the print, or darker than it, is an answer however
    // small; weighed in the page's own grays, as without a sample.
    result.page.tiny_mass = heaviest_tiny_mark(page, printed);
    if (params_.darker_levels >= 0.0 && is_blank_measure(result.page, rule)) {
        cv::Mat maps;
        if (moved) {
            cv::warpAffine(darkening_maps_, maps, cv::Mat(result.alignment.sample_to_page), size_, cv::INTER_LINEAR,
                           cv::BORDER_REPLICATE);
        } else {
            maps = darkening_maps_;
        }
        cv::Mat parts[3];
        cv::split(maps, parts);
        for (cv::Mat& part : parts) {
            part.convertTo(part, CV_32F, 1.0 / DARKENING_UNITS);
        }
        const cv::Mat change[2] = {parts[1], parts[2]};
        cv::Mat near_print = under;  // the test's region
        if (params_.darker_reach > 0) {
            cv::dilate(under, near_print, square(params_.darker_reach));
        }
        result.darker_stroke = has_darker_stroke(mapped_page, parts[0], change, near_print, params_);
    }
    return result;
}

bool BlankSample::is_blank(const cv::Mat& page, const BlankRule& rule) const
{
    return is_blank_sample_measure(measure(page, rule), rule);
}

bool is_blank_sample_measure(const SampleMeasure& m, const BlankRule& rule)
{
    return !m.darker_stroke && is_blank_measure(m.page, rule);
}

bool is_blank_page(const cv::Mat& gray, const BlankSample* sample, BlankDetector& detector)
{
    // The marks left with a sample are a part of the page's own, so a page the
    // rule finds blank stays blank with it: the cheap check goes first.
    if (detector.is_blank(gray)) {
        return true;
    }
    return sample != nullptr && sample->fits(gray) && sample->is_blank(gray, detector.rule());
}

}  // namespace blankwatch
