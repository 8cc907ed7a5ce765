// The decision in bands of rows, stopping once the answer is known; a page
// they find blank is then looked over for a tiny mark.
//
// A band's marked rows depend on the gray rows up to 7 beyond it (2 for the
// 5 x 5 blur, 5 more for the 11 x 11 threshold). Each band is therefore
// computed from its own rows plus those 7 on either side, as an image of its
// own, and only its own rows are kept: they are exactly the rows of the
// whole-image map. Where a band meets the region's edge, its edge is the
// region's, with the same border handling as for the whole image.
//
// Windows are checked at every position. Those that lie inside one band are
// checked as the band finishes; those that straddle two bands only once every
// band is done, which is reached only by blank candidates.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/banded_rule.h"
#include "decision/rule_steps.h"

namespace blankwatch {

namespace {

constexpr int BAND_ROWS = 128;
constexpr int BAND_REACH = 7;
// A blank candidate spreads its bands over this many threads at most; more
// gain little and cost start-up and idle spinning in OpenCV's pool.
constexpr int MOST_THREADS = 4;

// Rows [0, rows) of a buffer that is only reallocated when it is too small,
// so that one thread's bands of a check share it.
cv::Mat rows_of(cv::Mat& buffer, int rows, int cols, int type)
{
    if (buffer.rows < rows || buffer.cols != cols || buffer.type() != type) {
        buffer.create(std::max(rows, buffer.cols == cols ? buffer.rows : 0), cols, type);
    }
    return decision::rows_alone(buffer, 0, rows);
}

// The smallest count of marked pixels whose ratio is no longer blank;
// total + 1 when no count is.
std::int64_t stopping_count(std::int64_t total, double blank_threshold)
{
    std::int64_t low = 0;
    std::int64_t high = total + 1;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (middle <= total && !is_blank_ratio(decision::share_of(middle, total), blank_threshold)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace

class BlankDetector::Bands {
public:
    explicit Bands(BlankRule rule)
        : rule_(rule), threads_(std::clamp(cv::getNumberOfCPUs(), 1, MOST_THREADS))
    {
        decision::check_window(rule.mark_window);
        // The watch is the process's only user of OpenCV; its default pool of
        // one thread per core mostly spins while a check runs on a few.
        if (cv::getNumThreads() != threads_) {
            cv::setNumThreads(threads_);
        }
        slots_.resize(static_cast<std::size_t>(threads_));
    }

    bool decide(const cv::Mat& gray)
    {
        start(gray);
        const bool blank = stop_count_ > 0 && run();  // at 0 no ratio, not even 0, is blank
        release();
        return blank;
    }

    const BlankRule& rule() const { return rule_; }

private:
    struct Slot {
        cv::Mat smoothed, marked, sums;
    };

    bool run()
    {
        // The first band alone, on this thread: most written pages end in it.
        cv::parallel_for_(cv::Range(0, 1), [this](const cv::Range&) { run_band(0, slots_[0]); });
        next_band_ = 1;
        if (!settled_ && bands_ > 1) {
            cv::parallel_for_(
                cv::Range(0, threads_),
                [this](const cv::Range& range) { run_bands(slots_[static_cast<std::size_t>(range.start)]); },
                threads_);
        }
        return !settled_ && !seams_too_marked();
    }

    void start(const cv::Mat& gray)
    {
        gray_ = &gray;
        width_ = gray.cols;
        height_ = gray.rows;
        total_ = static_cast<std::int64_t>(width_) * height_;
        bands_ = (height_ + BAND_ROWS - 1) / BAND_ROWS;
        window_ = decision::window_size(rule_.mark_window, width_, height_);
        window_area_ = static_cast<std::int64_t>(window_.area());
        // Box sums of 255s: 16 bits hold windows up to 257 pixels.
        sums_type_ = window_area_ * 255 <= 65535 ? CV_16UC1 : CV_32SC1;
        stop_count_ = stopping_count(total_, rule_.blank_threshold);
        map_.create(height_, width_, CV_8UC1);
        settled_ = false;
        marked_ = 0;
        gray_sum_ = 0;
        gray_pixels_ = 0;
    }

    void release()
    {
        gray_ = nullptr;
        map_.release();
        for (Slot& slot : slots_) {
            slot = Slot{};
        }
    }

    void run_bands(Slot& slot)
    {
        while (!settled_) {
            const int band = next_band_.fetch_add(1);
            if (band >= bands_) {
                return;
            }
            run_band(band, slot);
        }
    }

    void run_band(int band, Slot& slot)
    {
        const int first = band * BAND_ROWS;
        const int last = std::min(height_, first + BAND_ROWS);
        const int from = std::max(0, first - BAND_REACH);
        const int to = std::min(height_, last + BAND_REACH);
        const int rows = to - from;

        const cv::Mat gray = decision::rows_alone(*gray_, from, to);
        const auto own_sum = static_cast<std::int64_t>(
            cv::sum(decision::rows_alone(gray, first - from, last - from))[0]);
        if (add_gray(own_sum, last - first)) {
            return;
        }

        cv::Mat smoothed = rows_of(slot.smoothed, rows, width_, CV_8UC1);
        cv::Mat marked = rows_of(slot.marked, rows, width_, CV_8UC1);
        decision::mark(gray, smoothed, marked);
        if (settled_) {
            return;
        }
        cv::Mat own = decision::rows_alone(map_, first, last);
        decision::rows_alone(marked, first - from, last - from).copyTo(own);
        const std::int64_t count = cv::countNonZero(own);
        const bool window = own.rows >= window_.height && too_marked(own, count, slot.sums);
        add_marks(count, window);
    }

    // Whether a window inside these rows holds too many marked pixels; count
    // is the rows' own, which no window inside them can exceed.
    bool too_marked(const cv::Mat& rows, std::int64_t count, cv::Mat& sums_buffer) const
    {
        if (!decision::window_too_marked(decision::share_of(count, window_area_),
                                         rule_.mark_window_limit)) {
            return false;
        }
        cv::Mat sums = rows_of(sums_buffer, rows.rows, width_, sums_type_);
        cv::boxFilter(rows, sums, CV_MAT_DEPTH(sums_type_), window_, cv::Point(0, 0), false,
                      cv::BORDER_CONSTANT);
        // Only the sums of windows that lie wholly inside the rows.
        double largest = 0.0;
        cv::minMaxLoc(sums(cv::Rect(0, 0, width_ - window_.width + 1, rows.rows - window_.height + 1)),
                      nullptr, &largest);
        const auto marked = static_cast<std::int64_t>(largest) / 255;
        return decision::window_too_marked(decision::share_of(marked, window_area_),
                                           rule_.mark_window_limit);
    }

    // The windows that straddle two bands, once every band is done.
    bool seams_too_marked()
    {
        for (int band = 1; band < bands_; ++band) {
            const int seam = band * BAND_ROWS;
            const int top_first = std::max(0, seam - window_.height + 1);
            const int top_last = std::min(seam - 1, height_ - window_.height);
            if (top_first > top_last) {
                continue;
            }
            const cv::Mat rows = decision::rows_alone(map_, top_first, top_last + window_.height);
            if (too_marked(rows, cv::countNonZero(rows), slots_[0].sums)) {
                return true;
            }
        }
        return false;
    }

    // Adds a band's gray; true once the region is known to be too dark for
    // paper even if every row still to come were white.
    bool add_gray(std::int64_t sum, int rows)
    {
        const std::lock_guard lock(mutex_);
        gray_sum_ += sum;
        gray_pixels_ += static_cast<std::int64_t>(rows) * width_;
        const std::int64_t brightest = gray_sum_ + 255 * (total_ - gray_pixels_);
        if (decision::is_dark(decision::share_of(brightest, total_))) {
            settled_ = true;
        }
        return settled_;
    }

    void add_marks(std::int64_t count, bool window_too_marked)
    {
        const std::lock_guard lock(mutex_);
        marked_ += count;
        if (window_too_marked || marked_ >= stop_count_) {
            settled_ = true;
        }
    }

    BlankRule rule_;
    int threads_;
    std::vector<Slot> slots_;
    cv::Mat map_;  // the whole region's marked rows, as the bands fill them in

    // The check under way.
    const cv::Mat* gray_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::int64_t total_ = 0;
    int bands_ = 0;
    cv::Size window_;
    std::int64_t window_area_ = 0;
    int sums_type_ = CV_16UC1;
    std::int64_t stop_count_ = 0;
    std::atomic<int> next_band_{0};
    // Set once the page is known not to be blank; every band stops at its next step.
    std::atomic<bool> settled_{false};
    std::mutex mutex_;
    std::int64_t marked_ = 0;
    std::int64_t gray_sum_ = 0;
    std::int64_t gray_pixels_ = 0;
};

BlankDetector::BlankDetector(BlankRule rule) : bands_(std::make_unique<Bands>(rule)) {}

BlankDetector::~BlankDetector() = default;
BlankDetector::BlankDetector(BlankDetector&&) noexcept = default;
BlankDetector& BlankDetector::operator=(BlankDetector&&) noexcept = default;

bool BlankDetector::is_blank(const cv::Mat& gray)
{
    decision::check_gray(gray, "BlankDetector::is_blank");
    // A tiny mark is looked for only on a page the bands find blank, once, on the whole image.
    return bands_->decide(gray) && heaviest_tiny_mark(gray) < TINY_MARK_MASS;
}

const BlankRule& BlankDetector::rule() const { return bands_->rule(); }

}  // namespace blankwatch
