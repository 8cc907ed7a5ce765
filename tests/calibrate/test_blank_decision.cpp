// The shipped settings (config.example.json) on seeded pages and typed glyphs
// in a 1920 x 1080 frame: no written page, no typed "1" of 12 to 20 pixels and
// no tick of a 2-pixel pen is judged blank, while most blank paper without
// printed rules or boxes still is. Every verdict of the banded detector must be
// the whole-image verdict.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "calibrate/page_image.h"
#include "decision/banded_rule.h"
#include "decision/gray_image.h"
#include "page_set.h"

using namespace blankwatch;

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr double RELAXED_THRESHOLD = 0.95;

BlankRule shipped_rule()
{
    std::ifstream file(BLANKWATCH_CONFIG_EXAMPLE);
    const nlohmann::json settings = nlohmann::json::parse(file);
    return {settings.at("BLANK_THRESHOLD").get<double>(), settings.at("MARK_WINDOW").get<int>(),
            settings.at("MARK_WINDOW_LIMIT").get<double>()};
}

cv::Mat gray_of(const QImage& image)
{
    return gray_from_bgrx(frame_of(image.convertToFormat(QImage::Format_RGB32)));
}

// Rules with each limit half a pixel either side of the page's own counts,
// and the shipped ones: the banded detector must agree with the measure on all.
void expect_banded_equals_whole(const cv::Mat& gray, const PageMeasure& m, const BlankRule& shipped)
{
    const double area = static_cast<double>(std::min(shipped.mark_window, gray.cols)) *
                        std::min(shipped.mark_window, gray.rows);
    const double in_window = std::round(m.window_max_share * area);
    const double total = static_cast<double>(m.total);
    std::vector<BlankRule> rules = {shipped, {RELAXED_THRESHOLD, shipped.mark_window, shipped.mark_window_limit}};
    for (double marked : {m.marked + 0.5, m.marked - 0.5}) {
        for (double window : {in_window + 0.5, in_window - 0.5}) {
            rules.push_back({1.0 - marked / total, shipped.mark_window, window / area});
        }
    }
    for (const BlankRule& rule : rules) {
        BlankDetector detector(rule);
        EXPECT_EQ(detector.is_blank(gray), is_blank_measure(m, rule))
            << "threshold " << rule.blank_threshold << ", window limit " << rule.mark_window_limit;
    }
}

bool unprinted_blank(const QString& kind)
{
    return kind == "blank_clean" || kind == "blank_shaded" || kind == "blank_specks" || kind == "blank_jpeg" ||
           kind == "blank_noisy";
}

// Light paper of one of a few kinds, with sensor noise.
QImage paper(std::mt19937& random)
{
    std::uniform_int_distribution<int> level(228, 250);
    QImage page(WIDTH, HEIGHT, QImage::Format_RGB32);
    page.fill(QColor(level(random), level(random) - 2, level(random) - 4));
    return page;
}

cv::Mat with_noise(const QImage& page, double sigma, std::uint64_t seed)
{
    cv::Mat gray = gray_of(page);
    cv::Mat noise(gray.size(), CV_32F);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat noisy;
    gray.convertTo(noisy, CV_32F);
    noisy += noise;
    noisy.convertTo(gray, CV_8U);
    return gray;
}

const QColor INKS[] = {QColor(20, 20, 20), QColor(30, 45, 140), QColor(130, 130, 130), QColor(165, 165, 165)};

}  // namespace

TEST(ShippedRule, NoWrittenPageOfThePageSetIsBlankAndMostUnprintedBlankPagesAre)
{
    ASSERT_TRUE(page_set::has_handwriting_font());
    const BlankRule shipped = shipped_rule();
    const BlankRule relaxed{RELAXED_THRESHOLD, shipped.mark_window, shipped.mark_window_limit};
    page_set::Options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    std::map<std::string, int> blank_at_shipped;
    std::map<std::string, int> blank_at_relaxed;
    int unprinted = 0;
    int unprinted_shipped = 0;
    int unprinted_relaxed = 0;
    page_set::generate(options, [&](const page_set::Page& page) {
        SCOPED_TRACE(page.name.toStdString());
        const cv::Mat gray = gray_of(page_set::as_stored(page));
        const PageMeasure m = measure_page(gray, shipped.mark_window);
        expect_banded_equals_whole(gray, m, shipped);
        const bool shipped_blank = is_blank_measure(m, shipped);
        const bool relaxed_blank = is_blank_measure(m, relaxed);
        if (page.folder == "marked") {
            EXPECT_FALSE(shipped_blank) << "ratio " << m.ratio << ", window " << m.window_max_share;
            EXPECT_FALSE(relaxed_blank) << "ratio " << m.ratio << ", window " << m.window_max_share;
        }
        blank_at_shipped[page.kind.toStdString()] += shipped_blank ? 1 : 0;
        blank_at_relaxed[page.kind.toStdString()] += relaxed_blank ? 1 : 0;
        if (unprinted_blank(page.kind)) {
            ++unprinted;
            unprinted_shipped += shipped_blank ? 1 : 0;
            unprinted_relaxed += relaxed_blank ? 1 : 0;
        }
        return !HasFatalFailure();
    });
    ASSERT_EQ(unprinted, 5 * options.count);
    EXPECT_EQ(blank_at_shipped["blank_clean"], options.count);
    EXPECT_GE(unprinted_shipped, unprinted * 8 / 10);
    EXPECT_GE(unprinted_relaxed, unprinted * 9 / 10);
    for (const auto& [kind, count] : blank_at_shipped) {
        std::printf("%-14s blank %2d at the shipped settings, %2d at %.2f\n", kind.c_str(), count,
                    blank_at_relaxed[kind], RELAXED_THRESHOLD);
    }
    std::printf("unprinted blank pages judged blank: %d/%d shipped, %d/%d at %.2f\n", unprinted_shipped,
                unprinted, unprinted_relaxed, unprinted, RELAXED_THRESHOLD);
}

namespace {

// One mark on light paper: a typed "1" or a tick of a 2-pixel pen.
struct Mark {
    std::string name;
    std::function<void(QPainter&, QPointF)> draw;
};

Mark typed_one(const char* family, int pixels, QColor ink, bool hinted)
{
    return {std::string("a typed 1 of ") + std::to_string(pixels) + " px in " + family +
                (hinted ? "" : ", unhinted") + ", ink " + std::to_string(ink.red()),
            [=](QPainter& painter, QPointF at) {
                QFont font(QString::fromLatin1(family));
                font.setPixelSize(pixels);
                font.setHintingPreference(hinted ? QFont::PreferDefaultHinting : QFont::PreferNoHinting);
                painter.setFont(font);
                painter.setPen(ink);
                painter.drawText(at, QStringLiteral("1"));
            }};
}

Mark tick(int size, QColor ink)
{
    return {"a tick " + std::to_string(size) + " px wide, ink " + std::to_string(ink.red()),
            [=](QPainter& painter, QPointF at) {
                QPainterPath path(at);
                path.lineTo(at + QPointF(size * 0.35, size * 0.5));
                path.lineTo(at + QPointF(size, -size * 0.6));
                painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPath(path);
            }};
}

std::vector<Mark> single_marks()
{
    std::vector<Mark> marks;
    for (const QColor& ink : INKS) {
        for (const char* family : {"WenQuanYi Micro Hei", "DkgHandwriting"}) {
            for (int pixels = 12; pixels <= 20; ++pixels) {
                marks.push_back(typed_one(family, pixels, ink, true));
                marks.push_back(typed_one(family, pixels, ink, false));
            }
        }
        for (int size = 8; size <= 30; size += 2) {
            marks.push_back(tick(size, ink));
        }
    }
    return marks;
}

}  // namespace

TEST(ShippedRule, ATypedOneOrATickAloneInA1920x1080FrameIsNeverBlank)
{
    const BlankRule shipped = shipped_rule();
    const BlankRule relaxed{RELAXED_THRESHOLD, shipped.mark_window, shipped.mark_window_limit};
    for (const char* family : {"WenQuanYi Micro Hei", "DkgHandwriting"}) {
        ASSERT_TRUE(QFontDatabase::families().contains(QString::fromLatin1(family))) << family;
    }
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<Mark> marks = single_marks();
    for (std::size_t n = 0; n < marks.size(); ++n) {
        // Every third mark near a row where two bands of the detector meet.
        const double row = n % 3 == 0 ? 128.0 * static_cast<double>(1 + n % 8) - 4 + unit(random) * 8
                                      : 40 + unit(random) * (HEIGHT - 80);
        const QPointF at(40 + unit(random) * (WIDTH - 80), row);
        const double sigma = 0.3 + static_cast<double>(n % 4) * 0.7;
        QImage page = paper(random);
        if (n % 10 == 0) {
            // The paper alone is blank: it is the mark that turns the page.
            EXPECT_TRUE(is_blank_measure(measure_page(with_noise(page, sigma, n), shipped.mark_window), shipped));
        }
        {
            QPainter painter(&page);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            marks[n].draw(painter, at);
        }
        const cv::Mat gray = with_noise(page, sigma, n);
        SCOPED_TRACE(marks[n].name + " at (" + std::to_string(at.x()) + ", " + std::to_string(at.y()) +
                     "), noise " + std::to_string(sigma));
        const PageMeasure m = measure_page(gray, shipped.mark_window);
        EXPECT_FALSE(is_blank_measure(m, shipped)) << "window " << m.window_max_share;
        EXPECT_FALSE(is_blank_measure(m, relaxed));
        expect_banded_equals_whole(gray, m, shipped);
    }
}
