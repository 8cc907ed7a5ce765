#include "decision/rule_steps.h"

#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

namespace blankwatch::decision {

void check_gray(const cv::Mat& gray, const char* who)
{
    if (gray.empty() || gray.type() != CV_8UC1 || gray.dims != 2) {
        throw std::invalid_argument(std::string(who) + " needs a non-empty CV_8UC1 image");
    }
}

void check_window(int mark_window)
{
    if (mark_window < 1) {
        throw std::invalid_argument("MARK_WINDOW 必须是不小于 1 的整数，而不是 " +
                                    std::to_string(mark_window));
    }
}

void mark(const cv::Mat& gray, cv::Mat& smoothed, cv::Mat& marked)
{
    cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
    cv::adaptiveThreshold(smoothed, marked, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                          cv::THRESH_BINARY_INV, 11, 2);
}

}  // namespace blankwatch::decision
