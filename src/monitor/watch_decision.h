#pragma once

#include <functional>
#include <string>

#include "monitor/blank_detector.h"
#include "monitor/page_decision.h"
#include "settings/watch_settings.h"

namespace blankwatch {

class MonitorState;
struct QuestionMatch;

// What names a sample that judged a page but was never saved as a question.
inline constexpr const char* UNSAVED_SAMPLE_NAME = "未保存的样本";

// The watch's verdict on a settled frame: the banded rule, and with the blank
// sample of the state when one is set and fits the frame. With "自动选择题目"
// on, the page picks its sample among the saved questions instead: the one
// question whose sample aligns with it, or none. One per worker.
class WatchDecision : public PageDecision {
public:
    WatchDecision(const MonitorState& state, BlankRule rule);

    bool is_blank(const GrayFrame& frame) override;

    // Which sample judged the page judged last, for the record of zeros: the
    // question's name, UNSAVED_SAMPLE_NAME, or empty when no sample did.
    const std::string& judged_by() const { return judged_by_; }

    // Told, on the worker's thread, the status strip's text for the question
    // the pages chose, whenever that text changes; empty once the option is off.
    std::function<void(const std::string&)> question_changed;

private:
    bool judge_with_questions(const cv::Mat& gray);
    void tell_question(const std::string& text);

    const MonitorState& state_;
    BlankDetector detector_;
    std::string judged_by_;
    std::string question_text_;
};

// "题目: 第17题" for a page that chose a question, otherwise why none judged it.
std::string question_choice_text(const QuestionMatch& match, const std::string& name);

}  // namespace blankwatch
