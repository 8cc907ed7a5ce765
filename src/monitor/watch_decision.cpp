#include "monitor/watch_decision.h"

#include <memory>

#include "monitor/blank_sample.h"
#include "monitor/gray_image.h"
#include "monitor/monitor_state.h"
#include "monitor/question_choice.h"
#include "platform/process.h"

namespace blankwatch {

WatchDecision::WatchDecision(const MonitorState& state, BlankRule rule) : state_(state), detector_(rule) {}

bool WatchDecision::is_blank(const GrayFrame& frame)
{
    const cv::Mat gray = gray_view(frame);
    if (state_.QUESTION_SAMPLES.get()) {
        return judge_with_questions(gray);
    }
    tell_question({});
    // Held for this page only: a sample set or cleared meanwhile counts from the next.
    const std::shared_ptr<const BlankSample> sample = state_.BLANK_SAMPLE.get();
    const SampleName named = state_.BLANK_SAMPLE_NAME.get();
    const bool blank = is_blank_page(gray, sample.get(), detector_);
    judged_by_.clear();
    if (blank && sample && sample->fits(gray) && sample->align(gray).plausible) {
        judged_by_ = named.sample.lock() == sample && !named.name.empty() ? named.name : UNSAVED_SAMPLE_NAME;
    }
    // A page the rule did not pass was measured again with the sample, in a
    // dozen full-size images: freed by now, but kept by the C library for the
    // rest of the run unless handed back. (The rule's own buffers go back with
    // the zero that follows a blank page.)
    if (!blank && sample && sample->fits(gray)) {
        return_freed_memory();
    }
    return blank;
}

bool WatchDecision::judge_with_questions(const cv::Mat& gray)
{
    const std::shared_ptr<const QuestionSamples> questions = state_.QUESTION_SAMPLES.get();
    const QuestionMatch match = match_question(gray, *questions);
    const NamedSample* chosen = match.chosen ? &(*questions)[*match.chosen] : nullptr;
    tell_question(question_choice_text(match, chosen ? chosen->name : std::string()));
    // No question, or no one question: the rule alone, as without any sample.
    const bool blank = is_blank_page(gray, chosen ? chosen->sample.get() : nullptr, detector_);
    judged_by_ = chosen ? chosen->name : std::string();
    if (!blank && chosen) {
        return_freed_memory();
    }
    return blank;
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
