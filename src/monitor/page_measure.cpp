#include "monitor/page_measure.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "monitor/decision_parts.h"

namespace blankwatch {

namespace {

struct Counts {
    std::int64_t marked = 0;
    std::int64_t largest_window = 0;  // the most marked pixels any window holds
    std::int64_t gray_sum = 0;
};

// One pass down the rows: each column's marked pixels in the window's rows so
// far, and along each row of those the window slid across. A route of its
// own, independent of the detector's box sums.
Counts counts_of(const cv::Mat& marked, const cv::Mat& gray, cv::Size window)
{
    const int width = marked.cols;
    std::vector<std::int32_t> column(static_cast<std::size_t>(width), 0);
    Counts counts;
    for (int y = 0; y < marked.rows; ++y) {
        const std::uint8_t* in = marked.ptr<std::uint8_t>(y);
        const std::uint8_t* shade = gray.ptr<std::uint8_t>(y);
        std::int32_t row_marked = 0;
        std::int64_t row_gray = 0;
        if (y >= window.height) {
            const std::uint8_t* out = marked.ptr<std::uint8_t>(y - window.height);
            for (int x = 0; x < width; ++x) {
                const std::int32_t mark = in[x] != 0 ? 1 : 0;
                column[x] += mark - (out[x] != 0 ? 1 : 0);
                row_marked += mark;
                row_gray += shade[x];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const std::int32_t mark = in[x] != 0 ? 1 : 0;
                column[x] += mark;
                row_marked += mark;
                row_gray += shade[x];
            }
        }
        counts.marked += row_marked;
        counts.gray_sum += row_gray;
        if (y + 1 < window.height) {
            continue;
        }
        std::int64_t sum = 0;
        for (int x = 0; x < window.width; ++x) {
            sum += column[x];
        }
        std::int64_t largest = sum;
        for (int x = window.width; x < width; ++x) {
            sum += column[x] - column[x - window.width];
            largest = std::max(largest, sum);
        }
        counts.largest_window = std::max(counts.largest_window, largest);
    }
    return counts;
}

}  // namespace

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
    return measure_marks(marked_pixels(gray), gray, mark_window);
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
    const Counts counts = counts_of(marked, gray, window);
    PageMeasure m;
    m.marked = counts.marked;
    m.total = static_cast<std::int64_t>(gray.cols) * gray.rows;
    m.ratio = decision::share_of(m.marked, m.total);
    m.window_max_share = decision::share_of(counts.largest_window, static_cast<std::int64_t>(window.area()));
    // Sums of bytes stay whole numbers far below 2^53, so the double is exact.
    m.mean_gray = decision::share_of(counts.gray_sum, m.total);
    return m;
}

bool is_blank_measure(const PageMeasure& m, const BlankRule& rule)
{
    return is_blank_ratio(m.ratio, rule.blank_threshold) &&
           !decision::window_too_marked(m.window_max_share, rule.mark_window_limit) &&
           !decision::is_dark(m.mean_gray);
}

}  // namespace blankwatch
