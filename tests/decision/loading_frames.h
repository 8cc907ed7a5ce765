#pragma once

// Seeded frames a marking application shows in the page area: blank scans as
// scanners and web servers deliver them, and what shows while a scan loads
// (placeholders, previews, the last page greyed). Gray bytes, CV_8UC1.
// Needs a QGuiApplication for the fonts and the JPEG codec.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace loading_frames {

// How one scanner and server deliver a page.
struct ScanLook {
    int paper = 240;       // paper gray
    double sensor = 1.0;   // sensor noise sigma, levels
    double mottle = 1.0;   // the paper's own uneven shade at 4-12 px, sigma in levels
    double shading = 2.0;  // uneven lighting across the page, levels end to end
    int dust = 0;          // specks
    int jpeg = 0;          // re-saved at this JPEG quality; 0: not re-saved
};

// A look drawn at random for a kind of scan: "clean", "dusty" or "jpegQ" (Q the quality).
ScanLook scan_look(const std::string& kind, std::uint32_t seed);

cv::Mat blank_scan(cv::Size size, std::uint32_t seed, const ScanLook& look);
// The same paper with a few lines of handwriting on it.
cv::Mat written_scan(cv::Size size, std::uint32_t seed, const ScanLook& look);

cv::Mat jpeg_resaved(const cv::Mat& gray, int quality);

enum class Placeholder { white, light_grey, gradient, spinner, loading_text };
std::vector<Placeholder> all_placeholders();
std::string placeholder_name(Placeholder placeholder);
// `seed` varies the grey, the gradient's direction and where the spinner or text sits.
cv::Mat placeholder(cv::Size size, Placeholder placeholder, std::uint32_t seed);

// A preview of a page: Gaussian blur of `sigma`, or shrunk by `factor` and
// scaled back up smoothly, as browsers draw a small image large.
cv::Mat blurred(const cv::Mat& gray, double sigma);
cv::Mat low_res(const cv::Mat& gray, int factor);
// The page greyed out: its contrast lowered to `contrast` towards `toward`.
cv::Mat greyed(const cv::Mat& gray, double contrast, int toward);

}  // namespace loading_frames
