#include <cstdio>
#include <QGuiApplication>
#include "printed_pages.h"
#include "monitor/blank_sample.h"
using namespace printed_pages;
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Session s; s.layout = static_cast<Layout>(std::atoi(argv[1])); s.seed = std::atoi(argv[2]);
    Generator g(s);
    blankwatch::BlankSample sample(g.page(0));
    for (int p = 1; p < 6; ++p) {
        Offset o0 = g.offset_of(0), o = g.offset_of(p);
        auto a = sample.align(g.page(p));
        auto m = sample.measure(g.page(p), 12);
        std::printf("page %d off (%.2f %.2f s%.4f r%.2f) sample off (%.2f %.2f s%.4f r%.2f) conv %d plaus %d rho %.3f  A=[%.4f %.4f %.2f; %.4f %.4f %.2f] marks %lld -> %lld win %.3f\n", p, o.dx,o.dy,o.scale,o.degrees,o0.dx,o0.dy,o0.scale,o0.degrees,
          a.converged, a.plausible, a.found_correlation, a.found(0,0),a.found(0,1),a.found(0,2),a.found(1,0),a.found(1,1),a.found(1,2), (long long)m.marked_before, (long long)m.page.marked, m.page.window_max_share);
    }
}
