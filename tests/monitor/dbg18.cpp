#include <cstdio>
#include <QGuiApplication>
#include <opencv2/imgcodecs.hpp>
#include "printed_pages.h"
#include "monitor/blank_sample.h"
#include <opencv2/imgproc.hpp>
#include <opencv2/core.hpp>
using namespace printed_pages;
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Session s; s.layout = static_cast<Layout>(std::atoi(argv[1])); s.seed = std::atoi(argv[2]);
    s.width = std::atoi(argv[9]); s.height = std::atoi(argv[10]);
    Generator g(s);
    blankwatch::BlankSample sample(g.page(0));
    Written w{static_cast<Answer>(std::atoi(argv[3])), static_cast<Ink>(std::atoi(argv[4])), std::atoi(argv[5]), std::atoi(argv[6]) != 0, std::atoi(argv[7])};
    cv::Mat page = g.page(std::atoi(argv[8]), &w);
    cv::Mat ink; auto m = sample.measure(page, 12, &ink); cv::Rect bb = cv::boundingRect(ink); std::printf("bb %d %d %d %d\n", bb.x, bb.y, bb.width, bb.height);
    std::printf("%s plaus %d used %d marks %lld -> %lld win %.3f blank %d\n", written_name(w).c_str(), m.alignment.plausible, m.sample_used, (long long)m.marked_before, (long long)m.page.marked, m.page.window_max_share, blankwatch::is_blank_measure(m.page, {0.97,12,0.18}));
    cv::imwrite("/tmp/dbg18-page.png", page);
    cv::imwrite("/tmp/dbg18-sample.png", sample.gray());
    cv::Mat marks = blankwatch::marked_pixels(page);
    cv::Rect r(std::max(0, bb.x - 20), std::max(0, bb.y - 20), 50, 50);
    cv::Mat sm = sample.gray();
    cv::Mat row1, row2, both; cv::hconcat(page(r), marks(r), row1); cv::hconcat(sm(r), ink(r), row2); cv::vconcat(row1, row2, both);
    cv::Mat big; cv::resize(both, big, cv::Size(), 5, 5, cv::INTER_NEAREST);
    cv::imwrite("/tmp/dbg18-crop.png", big);
}
