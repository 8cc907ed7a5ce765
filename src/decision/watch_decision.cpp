#include "decision/watch_decision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "decision/blank_sample.h"
#include "decision/gray_image.h"
#include "decision/page_measure.h"
#include "decision/page_texture.h"
#include "decision/question_choice.h"
#include "platform/process.h"
#include "watch/monitor_state.h"

namespace blankwatch {

bool sample_carries_print(const BlankSample& sample)
{
    const cv::Mat marked = marked_pixels(sample.gray());
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int groups = cv::connectedComponentsWithStats(marked, labels, stats, centroids, 8, CV_32S);
    std::int64_t print = 0;
    for (int g = 1; g < groups; ++g) {
        if (stats.at<int>(g, cv::CC_STAT_WIDTH) > DUST_SIDE || stats.at<int>(g, cv::CC_STAT_HEIGHT) > DUST_SIDE) {
            print += stats.at<int>(g, cv::CC_STAT_AREA);
        }
    }
    const double area = static_cast<double>(marked.total());
    return print >= SAMPLE_PRINT_LEAST_PIXELS && static_cast<double>(print) >= SAMPLE_PRINT_LEAST_SHARE * area;
}

bool alignment_fits(const SampleAlignment& alignment)
{
    if (!alignment.plausible) {
        return false;
    }
    const cv::Matx23d& m = alignment.sample_to_page;
    const double x_scale = std::hypot(m(0, 0), m(1, 0));
    const double y_scale = std::hypot(m(0, 1), m(1, 1));
    return std::abs(x_scale - 1.0) <= SAMPLE_UNDONE_SCALE && std::abs(y_scale - 1.0) <= SAMPLE_UNDONE_SCALE;
}

bool print_moved(const SampleAlignment& alignment, const cv::Size& size)
{
    if (alignment.plausible) {
        return !alignment_fits(alignment);
    }
    if (!alignment.converged || alignment.found_correlation < SAMPLE_MOVED_CORRELATION) {
        return false;
    }
    const cv::Matx23d& m = alignment.found;
    const double x_scale = std::hypot(m(0, 0), m(1, 0));
    const double y_scale = std::hypot(m(0, 1), m(1, 1));
    const double cx = size.width / 2.0;
    const double cy = size.height / 2.0;
    const double shift =
        std::hypot(m(0, 0) * cx + m(0, 1) * cy + m(0, 2) - cx, m(1, 0) * cx + m(1, 1) * cy + m(1, 2) - cy);
    return std::abs(x_scale - 1.0) > SAMPLE_UNDONE_SCALE || std::abs(y_scale - 1.0) > SAMPLE_UNDONE_SCALE ||
           shift > SAMPLE_MOST_SHIFT;
}

PageVerdict judge_content(const cv::Mat& gray, const BlankSample* sample, bool printed, BlankDetector& detector)
{
    PageVerdict verdict;
    const bool usable = sample != nullptr && sample->fits(gray);
    if (!printed || sample == nullptr) {
        verdict.blank = is_blank_page(gray, sample, detector);
        return verdict;
    }
    if (!usable) {
        verdict.sample_fits = false;
        return verdict;
    }
    // The marks left with a sample are a part of the page's own, so a page the
    // rule finds blank stays blank with it; but it must still be this question's sheet.
    if (detector.is_blank(gray)) {
        verdict.sample_fits = alignment_fits(sample->align(gray));
        verdict.blank = *verdict.sample_fits;
        return verdict;
    }
    // Written on, a page may lose its alignment to the writing; that it does not
    // fit says nothing then, and it is not blank either way.
    const SampleMeasure m = sample->measure(gray, detector.rule());
    const bool fits = m.sample_used && alignment_fits(m.alignment);
    if (fits) {
        verdict.sample_fits = true;
    } else if (print_moved(m.alignment, gray.size())) {
        verdict.sample_fits = false;
    }
    verdict.blank = fits && is_blank_sample_measure(m, detector.rule());
    return verdict;
}

WatchDecision::WatchDecision(const MonitorState& state, BlankRule rule) : state_(state), detector_(rule) {}

bool WatchDecision::printed(const std::shared_ptr<const BlankSample>& sample)
{
    if (sample != known_sample_) {
        known_sample_ = sample;
        known_printed_ = sample != nullptr && sample_carries_print(*sample);
    }
    return known_printed_;
}

bool WatchDecision::is_blank(const GrayFrame& frame) { return judge(frame).blank; }

bool WatchDecision::is_flat(const GrayFrame& frame) { return !has_scan_texture(page_texture(gray_view(frame))); }

PageVerdict WatchDecision::judge(const GrayFrame& frame)
{
    const cv::Mat gray = gray_view(frame);
    if (!last_page_.empty() && is_faded_copy(gray, last_page_)) {
        PageVerdict faded;
        faded.faded_copy = true;
        judged_by_.clear();
        return faded;
    }
    PageVerdict verdict;
    if (state_.QUESTION_SAMPLES.get()) {
        verdict = judge_with_questions(gray);
    } else {
        tell_question({});
        // Held for this page only: a sample set or cleared meanwhile counts from the next.
        const std::shared_ptr<const BlankSample> sample = state_.BLANK_SAMPLE.get();
        const SampleName named = state_.BLANK_SAMPLE_NAME.get();
        verdict = judge_content(gray, sample.get(), printed(sample), detector_);
        judged_by_.clear();
        if (verdict.blank && sample && sample->fits(gray) &&
            (verdict.sample_fits.has_value() ? *verdict.sample_fits : sample->aligns(gray))) {
            judged_by_ = named.sample.lock() == sample && !named.name.empty() ? named.name : UNSAVED_SAMPLE_NAME;
        }
        // A page the rule did not pass was measured again with the sample, in a
        // dozen full-size images: freed by now, but kept by the C library for the
        // rest of the run unless handed back. (The rule's own buffers go back with
        // the zero that follows a blank page.)
        if (!verdict.blank && sample && sample->fits(gray)) {
            return_freed_memory();
        }
    }
    const PageTexture texture = page_texture(gray);
    verdict.flat = !has_scan_texture(texture);
    verdict.paper_level = texture.paper_level;
    gray.copyTo(last_page_);
    return verdict;
}

PageVerdict WatchDecision::judge_with_questions(const cv::Mat& gray)
{
    const std::shared_ptr<const QuestionSamples> questions = state_.QUESTION_SAMPLES.get();
    const QuestionMatch match = match_question(gray, *questions);
    const NamedSample* chosen = match.chosen ? &(*questions)[*match.chosen] : nullptr;
    tell_question(question_choice_text(match, chosen ? chosen->name : std::string()));
    judged_by_.clear();
    if (chosen == nullptr) {
        // No question, or no one question: the rule alone, as without any
        // sample. Such a page is no other sheet's: it is not refused.
        PageVerdict verdict;
        verdict.blank = is_blank_page(gray, nullptr, detector_);
        return verdict;
    }
    // The question's own sample, with every check a sample set by hand gets:
    // a zoom the alignment can't undo is refused and said.
    PageVerdict verdict = judge_content(gray, chosen->sample.get(), printed(chosen->sample), detector_);
    if (verdict.blank) {
        judged_by_ = chosen->name;
    } else {
        return_freed_memory();
    }
    return verdict;
}

void WatchDecision::tell_question(const std::string& text)
{
    if (text == question_text_) {
        return;
    }
    question_text_ = text;
    if (question_changed) {
        question_changed(text);
    }
}

std::string question_choice_text(const QuestionMatch& match, const std::string& name)
{
    if (match.chosen) {
        return "题目: " + name;
    }
    if (match.aligned == 0) {
        return "题目: 没有对得上的已存题目（不用样本判断）";
    }
    return "题目: 同时对得上 " + std::to_string(match.aligned) + " 个已存题目（不用样本判断）";
}

}  // namespace blankwatch
