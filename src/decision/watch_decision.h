#pragma once

#include <functional>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "decision/banded_rule.h"
#include "settings/watch_settings.h"
#include "watch/page_verdict.h"

namespace blankwatch {

class BlankSample;
struct SampleAlignment;
class MonitorState;
struct QuestionMatch;

// What names a sample that judged a page but was never saved as a question.
inline constexpr const char* UNSAVED_SAMPLE_NAME = "未保存的样本";

// A sample carries print when the rule marks, besides specks of dust, at least
// this share of its pixels (and SAMPLE_PRINT_LEAST_PIXELS): then every blank
// page of its question shows that print, and a frame that does not align with
// it is no such page. A sample of plain paper aligns with nothing, and pages
// are judged as without one.
inline constexpr double SAMPLE_PRINT_LEAST_SHARE = 0.0005;
inline constexpr int SAMPLE_PRINT_LEAST_PIXELS = 100;
// An alignment that scales the sample by more than this either way is not
// believed: resampled that far, the print's edges no longer fall where the
// page's do, and what is taken off may hide a stroke beside them (a pencil dash
// on printed digits was hidden at a zoom of 2-3 %). Crops of one question differ
// by about 1 %.
inline constexpr double SAMPLE_UNDONE_SCALE = 0.02;

// Writing may spoil a page's alignment, so a written page that does not fit
// says nothing by itself; but when the alignment still finds the sample's print
// clearly (this correlation or more) and finds it scaled, moved or turned
// beyond what crops of one question differ by, the page was zoomed or scrolled
// under the sample, written on or not. (Written pages that did not align found
// 0.25-0.29; zoomed pages 0.43 and more.)
inline constexpr double SAMPLE_MOVED_CORRELATION = 0.35;

bool sample_carries_print(const BlankSample& sample);
// Whether the alignment found the print where a zoom or a scroll puts it.
bool print_moved(const SampleAlignment& alignment, const cv::Size& size);
// Whether the page lies over the sample as crops of one question do: the
// alignment was believed and scales by at most SAMPLE_UNDONE_SCALE.
bool alignment_fits(const SampleAlignment& alignment);

// The content's verdict on a frame: the rule's, and with the sample when one
// fits the frame's size. With a sample that carries print (`printed`), a frame
// that does not align with it is never blank, and sample_fits says which; of
// a page the rule finds written on, only that it fits (writing may spoil the
// alignment) unless its print was found moved (print_moved). Fills blank and
// sample_fits only.
PageVerdict judge_content(const cv::Mat& gray, const BlankSample* sample, bool printed, BlankDetector& detector);

// The watch's verdict on a settled frame: the banded rule, and with the blank
// sample of the state when one is set and fits the frame. With "自动选择题目"
// on, the page picks its sample among the saved questions instead: the one
// question whose sample aligns with it, or none. Besides: the frame's texture,
// and whether it is the page judged before, greyed. One per worker.
class WatchDecision : public PageDecision {
public:
    WatchDecision(const MonitorState& state, BlankRule rule);

    bool is_blank(const GrayFrame& frame) override;
    PageVerdict judge(const GrayFrame& frame) override;
    bool is_flat(const GrayFrame& frame) override;

    // Which sample judged the page judged last, for the record of zeros: the
    // question's name, UNSAVED_SAMPLE_NAME, or empty when no sample did.
    const std::string& judged_by() const { return judged_by_; }

    // Told, on the worker's thread, the status strip's text for the question
    // the pages chose, whenever that text changes; empty once the option is off.
    std::function<void(const std::string&)> question_changed;

private:
    PageVerdict judge_with_questions(const cv::Mat& gray);
    void tell_question(const std::string& text);
    bool printed(const std::shared_ptr<const BlankSample>& sample);

    const MonitorState& state_;
    BlankDetector detector_;
    std::string judged_by_;
    std::string question_text_;
    cv::Mat last_page_;  // the last frame judged as a page, for its greyed copy
    std::shared_ptr<const BlankSample> known_sample_;
    bool known_printed_ = false;
};

// "题目: 第17题" for a page that chose a question, otherwise why none judged it.
std::string question_choice_text(const QuestionMatch& match, const std::string& name);

}  // namespace blankwatch
