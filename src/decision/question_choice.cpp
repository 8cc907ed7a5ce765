#include "decision/question_choice.h"

#include "decision/blank_sample.h"

namespace blankwatch {

QuestionMatch match_question(const cv::Mat& gray, const QuestionSamples& questions)
{
    QuestionMatch match;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        const BlankSample* sample = questions[i].sample.get();
        if (sample == nullptr || !sample->aligns(gray)) {
            continue;
        }
        ++match.aligned;
        match.chosen = i;
    }
    if (match.aligned != 1) {
        match.chosen.reset();
    }
    return match;
}

}  // namespace blankwatch
