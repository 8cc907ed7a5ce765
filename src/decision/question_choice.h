#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace blankwatch {

class BlankSample;

// A saved question's sample as the watch holds it.
struct NamedSample {
    std::string name;
    std::shared_ptr<const BlankSample> sample;
};
using QuestionSamples = std::vector<NamedSample>;

// How a page met the saved questions.
struct QuestionMatch {
    std::optional<std::size_t> chosen;  // the only question whose sample aligns with the page
    int aligned = 0;                    // how many aligned: 0 none, 2 or more too many to choose
};

// Aligns the page with the sample of each question that fits it, with the
// bounds the decision itself believes; a question is chosen only when it is
// the one that aligns. A page of the wrong size aligns with none.
QuestionMatch match_question(const cv::Mat& gray, const QuestionSamples& questions);

}  // namespace blankwatch
