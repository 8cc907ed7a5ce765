#include "loading_frames.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace loading_frames {

namespace {

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 8) / 16777216.0; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    int integer(int low, int high) { return low + static_cast<int>(uniform() * (high - low + 1)); }
    std::uint32_t raw() { return engine_(); }

private:
    std::mt19937 engine_;
};

// Zero-mean noise of the given sigma, smoothed over `scale` pixels first.
cv::Mat noise_field(cv::Size size, double sigma, double scale, std::uint32_t seed)
{
    cv::Mat field(size, CV_32F);
    cv::RNG rng(seed);
    rng.fill(field, cv::RNG::NORMAL, 0.0, 1.0);
    if (scale > 0.0) {
        cv::GaussianBlur(field, field, cv::Size(0, 0), scale);
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(field, mean, deviation);
        field = (field - mean[0]) / std::max(deviation[0], 1e-6);
    }
    return field * sigma;
}

cv::Mat to_bytes(const cv::Mat& floats)
{
    cv::Mat bytes;
    floats.convertTo(bytes, CV_8U);  // rounds and saturates
    return bytes;
}

QImage to_qimage(const cv::Mat& gray)
{
    QImage image(gray.cols, gray.rows, QImage::Format_Grayscale8);
    for (int y = 0; y < gray.rows; ++y) {
        std::copy_n(gray.ptr<std::uint8_t>(y), gray.cols, image.scanLine(y));
    }
    return image;
}

cv::Mat from_qimage(const QImage& any)
{
    const QImage image = any.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat gray(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y) {
        std::copy_n(image.constScanLine(y), image.width(), gray.ptr<std::uint8_t>(y));
    }
    return gray;
}

}  // namespace

ScanLook scan_look(const std::string& kind, std::uint32_t seed)
{
    Random random(seed * 2654435761U + 17U);
    ScanLook look;
    look.paper = random.integer(222, 248);
    look.sensor = random.uniform(0.35, 1.5);
    look.mottle = random.uniform(0.3, 1.5);
    look.shading = random.uniform(0.0, 4.0);
    if (kind == "dusty") {
        look.dust = random.integer(10, 60);
    } else if (kind.rfind("jpeg", 0) == 0) {
        look.jpeg = std::stoi(kind.substr(4));
        look.dust = random.integer(0, 20);
    }
    return look;
}

cv::Mat blank_scan(cv::Size size, std::uint32_t seed, const ScanLook& look)
{
    Random random(seed);
    cv::Mat paper(size, CV_32F, cv::Scalar(look.paper));
    // Lighting falls off towards one side.
    const double angle = random.uniform(0.0, 2.0 * CV_PI);
    const double span = std::hypot(size.width, size.height);
    for (int y = 0; y < size.height; ++y) {
        auto* row = paper.ptr<float>(y);
        for (int x = 0; x < size.width; ++x) {
            row[x] += static_cast<float>(look.shading * ((x * std::cos(angle) + y * std::sin(angle)) / span - 0.5));
        }
    }
    paper += noise_field(size, look.mottle, random.uniform(4.0, 12.0), random.raw());
    paper += noise_field(size, look.sensor, random.uniform(0.0, 0.6), random.raw());
    cv::Mat gray = to_bytes(paper);
    for (int i = 0; i < look.dust; ++i) {
        const cv::Point at(random.integer(0, size.width - 1), random.integer(0, size.height - 1));
        const int radius = random.integer(0, 1);
        const int level = std::max(0, look.paper - random.integer(30, 120));
        cv::circle(gray, at, radius, cv::Scalar(level), cv::FILLED, cv::LINE_AA);
    }
    if (look.jpeg > 0) {
        gray = jpeg_resaved(gray, look.jpeg);
    }
    return gray;
}

cv::Mat written_scan(cv::Size size, std::uint32_t seed, const ScanLook& look)
{
    ScanLook unsaved = look;
    unsaved.jpeg = 0;
    cv::Mat gray = blank_scan(size, seed, unsaved);
    Random random(seed ^ 0x5bd1e995U);
    const int lines = random.integer(2, 5);
    const int ink = random.integer(15, 70);
    for (int line = 0; line < lines; ++line) {
        const double y = size.height * (0.15 + 0.17 * line);
        std::vector<cv::Point> stroke;
        for (double x = size.width * 0.08; x < size.width * random.uniform(0.5, 0.92); x += 3.0) {
            stroke.emplace_back(static_cast<int>(x), static_cast<int>(y + 9.0 * std::sin(x * 0.21 + line) +
                                                                      4.0 * std::sin(x * 0.05)));
        }
        cv::polylines(gray, stroke, false, cv::Scalar(ink), 2, cv::LINE_AA);
    }
    if (look.jpeg > 0) {
        gray = jpeg_resaved(gray, look.jpeg);
    }
    return gray;
}

cv::Mat jpeg_resaved(const cv::Mat& gray, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    to_qimage(gray).save(&buffer, "JPG", quality);
    QImage decoded;
    decoded.loadFromData(bytes, "JPG");
    return from_qimage(decoded);
}

std::vector<Placeholder> all_placeholders()
{
    return {Placeholder::white, Placeholder::light_grey, Placeholder::gradient, Placeholder::spinner,
            Placeholder::loading_text};
}

std::string placeholder_name(Placeholder placeholder)
{
    switch (placeholder) {
    case Placeholder::white:
        return "white";
    case Placeholder::light_grey:
        return "light grey";
    case Placeholder::gradient:
        return "faint gradient";
    case Placeholder::spinner:
        return "spinner on white";
    case Placeholder::loading_text:
        return "加载中 on white";
    }
    return "?";
}

cv::Mat placeholder(cv::Size size, Placeholder placeholder, std::uint32_t seed)
{
    Random random(seed);
    const int greys[] = {238, 240, 242, 245, 248, 250, 230, 221};
    const int background = placeholder == Placeholder::light_grey ? greys[random.integer(0, 7)] : 255;
    cv::Mat gray(size, CV_8UC1, cv::Scalar(background));
    if (placeholder == Placeholder::gradient) {
        // From white to a light grey, along any direction.
        const double low = random.uniform(225.0, 245.0);
        const double angle = random.uniform(0.0, 2.0 * CV_PI);
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double span = std::abs(c) * size.width + std::abs(s) * size.height;
        const double origin = std::min(0.0, c * size.width) + std::min(0.0, s * size.height);
        for (int y = 0; y < size.height; ++y) {
            auto* row = gray.ptr<std::uint8_t>(y);
            for (int x = 0; x < size.width; ++x) {
                const double t = (x * c + y * s - origin) / span;
                row[x] = static_cast<std::uint8_t>(std::lround(255.0 + (low - 255.0) * t));
            }
        }
        return gray;
    }
    const cv::Point centre(random.integer(size.width / 4, size.width * 3 / 4),
                           random.integer(size.height / 4, size.height * 3 / 4));
    if (placeholder == Placeholder::spinner) {
        const int radius = random.integer(12, 24);
        const int start = random.integer(0, 359);
        cv::ellipse(gray, centre, cv::Size(radius, radius), 0, 0, 360, cv::Scalar(225), 3, cv::LINE_AA);
        cv::ellipse(gray, centre, cv::Size(radius, radius), 0, start, start + 90, cv::Scalar(120), 3, cv::LINE_AA);
    } else if (placeholder == Placeholder::loading_text) {
        QImage image = to_qimage(gray);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(random.integer(14, 22));
        painter.setFont(font);
        painter.setPen(QColor(153, 153, 153));
        painter.drawText(QPointF(centre.x - 40, centre.y), QString::fromUtf8("加载中…"));
        painter.end();
        gray = from_qimage(image);
    }
    return gray;
}

cv::Mat blurred(const cv::Mat& gray, double sigma)
{
    cv::Mat out;
    cv::GaussianBlur(gray, out, cv::Size(0, 0), sigma);
    return out;
}

cv::Mat low_res(const cv::Mat& gray, int factor)
{
    cv::Mat small;
    cv::resize(gray, small, cv::Size(gray.cols / factor, gray.rows / factor), 0, 0, cv::INTER_AREA);
    cv::Mat out;
    cv::resize(small, out, gray.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

cv::Mat greyed(const cv::Mat& gray, double contrast, int toward)
{
    cv::Mat out;
    gray.convertTo(out, CV_8U, contrast, toward * (1.0 - contrast));
    return out;
}

}  // namespace loading_frames
