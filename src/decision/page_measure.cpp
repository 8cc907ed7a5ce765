#include "decision/page_measure.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/rule_steps.h"

namespace blankwatch {

namespace {

// The most marked pixels any window of the given size holds, from an integral
// image: a route of its own, independent of the detector's box sums.
std::int64_t largest_window_count(const cv::Mat& marked, cv::Size window)
{
    const cv::Mat ones = marked / 255;
    cv::Mat sums;
    cv::integral(ones, sums, CV_32S);
    std::int64_t largest = 0;
    for (int y = 0; y + window.height <= marked.rows; ++y) {
        const auto* top = sums.ptr<std::int32_t>(y);
        const auto* bottom = sums.ptr<std::int32_t>(y + window.height);
        for (int x = 0; x + window.width <= marked.cols; ++x) {
            const std::int64_t count = static_cast<std::int64_t>(bottom[x + window.width]) -
                                       top[x + window.width] - bottom[x] + top[x];
            largest = std::max(largest, count);
        }
    }
    return largest;
}

}  // namespace

double heaviest_tiny_mark(const cv::Mat& gray, const cv::Mat& left_out)
{
    decision::check_gray(gray, "heaviest_tiny_mark");
    const cv::Mat image = decision::rows_alone(gray, 0, gray.rows);
    cv::Mat smoothed;
    cv::GaussianBlur(image, smoothed, cv::Size(5, 5), 0, 0);
    cv::Mat paper;
    const int side = 2 * TINY_MARK_PAPER_RADIUS + 1;
    cv::dilate(smoothed, paper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)));
    cv::Mat depth;
    cv::subtract(paper, smoothed, depth);
    cv::Mat dark = depth >= TINY_MARK_DEPTH;
    if (!left_out.empty()) {
        dark.setTo(0, left_out);
    }
    if (cv::countNonZero(dark) == 0) {
        return 0.0;
    }
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
    std::vector<double> mass(static_cast<std::size_t>(count), 0.0);
    std::vector<char> compact(static_cast<std::size_t>(count), 0);
    bool any = false;
    for (int label = 1; label < count; ++label) {
        compact[static_cast<std::size_t>(label)] = stats.at<int>(label, cv::CC_STAT_WIDTH) <= TINY_MARK_SIDE &&
                                                   stats.at<int>(label, cv::CC_STAT_HEIGHT) <= TINY_MARK_SIDE;
        any = any || compact[static_cast<std::size_t>(label)] != 0;
    }
    if (!any) {
        return 0.0;
    }
    for (int label = 1; label < count; ++label) {
        if (compact[static_cast<std::size_t>(label)] == 0) {
            continue;
        }
        const int x0 = stats.at<int>(label, cv::CC_STAT_LEFT);
        const int y0 = stats.at<int>(label, cv::CC_STAT_TOP);
        for (int y = y0; y < y0 + stats.at<int>(label, cv::CC_STAT_HEIGHT); ++y) {
            const auto* label_row = labels.ptr<std::int32_t>(y);
            const auto* depth_row = depth.ptr<std::uint8_t>(y);
            for (int x = x0; x < x0 + stats.at<int>(label, cv::CC_STAT_WIDTH); ++x) {
                if (label_row[x] == label) {
                    mass[static_cast<std::size_t>(label)] += depth_row[x];
                }
            }
        }
    }
    return *std::max_element(mass.begin(), mass.end());
}

cv::Mat marked_pixels(const cv::Mat& gray)
{
    decision::check_gray(gray, "marked_pixels");
    // The image alone: a view into a larger image is judged by its own pixels only.
    const cv::Mat image = decision::rows_alone(gray, 0, gray.rows);
    cv::Mat smoothed(image.size(), CV_8UC1);
    cv::Mat marked(image.size(), CV_8UC1);
    decision::mark(image, smoothed, marked);
    return marked;
}

bool is_blank_ratio(double ratio, double blank_threshold)
{
    const double limit = 1.0 - blank_threshold;
    return ratio < limit;
}

PageMeasure measure_page(const cv::Mat& gray, int mark_window)
{
    decision::check_gray(gray, "measure_page");
    decision::check_window(mark_window);
    PageMeasure m = measure_marks(marked_pixels(gray), gray, mark_window);
    m.tiny_mass = heaviest_tiny_mark(gray);
    return m;
}

PageMeasure measure_marks(const cv::Mat& marked, const cv::Mat& gray, int mark_window)
{
    decision::check_gray(marked, "measure_marks");
    decision::check_gray(gray, "measure_marks");
    decision::check_window(mark_window);
    if (marked.size() != gray.size()) {
        throw std::invalid_argument("measure_marks needs a map of the gray image's size");
    }
    const cv::Size window = decision::window_size(mark_window, gray.cols, gray.rows);
    PageMeasure m;
    m.marked = cv::countNonZero(marked);
    m.total = static_cast<std::int64_t>(gray.cols) * gray.rows;
    m.ratio = decision::share_of(m.marked, m.total);
    m.window_max_share = decision::share_of(largest_window_count(marked, window),
                                            static_cast<std::int64_t>(window.area()));
    // Sums of bytes stay whole numbers far below 2^53, so the double is exact.
    m.mean_gray = decision::share_of(static_cast<std::int64_t>(cv::sum(gray)[0]), m.total);
    return m;
}

bool is_blank_measure(const PageMeasure& m, const BlankRule& rule)
{
    return is_blank_ratio(m.ratio, rule.blank_threshold) &&
           !decision::window_too_marked(m.window_max_share, rule.mark_window_limit) &&
           !decision::is_dark(m.mean_gray) && m.tiny_mass < TINY_MARK_MASS;
}

}  // namespace blankwatch
