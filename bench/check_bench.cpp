// Times one blank-page check over the whole screen of $DISPLAY, split into the
// capture and the decision, beside two floors measured in the same run: a plain
// XGetImage of the same region, and the bare OpenCV calls on an in-memory copy.
//
//   bench_check [--header] [--rounds N]
//
// Prints one table row (milliseconds, medians over the rounds).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "monitor/blank_detector.h"
#include "platform/desktop_io.h"

using namespace blankwatch;

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds_of(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Covers the screen with a white page carrying some dark strokes, so the capture
// and the image work see a page rather than an empty root window.
Window show_page(Display* display, int width, int height)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (event.type != Expose);

    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, BlackPixel(display, screen));
    XSetLineAttributes(display, gc, 3, LineSolid, CapRound, JoinRound);
    for (int y = height / 10; y < height * 9 / 10; y += std::max(height / 20, 8)) {
        XDrawLine(display, window, gc, width / 10, y, width * 8 / 10, y + height / 80);
    }
    XFreeGC(display, gc);
    XSync(display, False);
    return window;
}

struct Row {
    double check = 0, capture = 0, xgetimage = 0, decision = 0, opencv = 0;
};

Row measure(int rounds)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw std::runtime_error("无法连接 X 显示服务器（DISPLAY 未设置或不可用）");
    }
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    const int height = DisplayHeight(display, screen);
    show_page(display, width, height);
    const ScreenRegion region{0, 0, width, height};
    BlankDetector detector(BlankRule{0.99});

    DesktopIo desktop = open_desktop_io();
    ScreenCapture& capture = *desktop.capture;

    // The floor's input: the very pixels the capture delivers, held in memory.
    const BgrxFrame first = capture.capture(region);
    const cv::Mat in_memory =
        cv::Mat(first.height, first.width, CV_8UC4, const_cast<std::uint8_t*>(first.data),
                first.stride)
            .clone();

    volatile std::int64_t sink = 0;
    BgrxFrame frame = capture.capture(region);
    const std::function<void()> capture_once = [&] { frame = capture.capture(region); };
    const std::function<void()> decide_once = [&] {
        const MarkCount count = count_marks(gray_from_bgrx(frame));
        sink = sink + is_blank_ratio(count.ratio, detector.rule().blank_threshold);
    };
    const std::function<void()> check_once = [&] { sink = sink + is_blank_screen(region, capture, detector); };
    const std::function<void()> xgetimage_once = [&] {
        XImage* image =
            XGetImage(display, RootWindow(display, screen), 0, 0, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            throw std::runtime_error("XGetImage 失败");
        }
        sink = sink + image->data[0];
        XDestroyImage(image);
    };
    const std::function<void()> opencv_once = [&] {
        cv::Mat gray, smoothed, marked;
        cv::cvtColor(in_memory, gray, cv::COLOR_BGRA2GRAY);
        cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
        cv::adaptiveThreshold(smoothed, marked, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                              cv::THRESH_BINARY_INV, 11, 2);
        sink = sink + cv::countNonZero(marked);
    };

    // Each operation in a block of its own, so that one doesn't pay for the
    // heap or cache state another left behind; two passes over all blocks.
    struct Timed {
        const std::function<void()>* work;
        std::vector<double> times;
    };
    Timed timed[] = {{&capture_once, {}}, {&decide_once, {}}, {&check_once, {}},
                     {&xgetimage_once, {}}, {&opencv_once, {}}};
    for (int pass = 0; pass < 2; ++pass) {
        for (Timed& t : timed) {
            for (int warm = 0; warm < 2; ++warm) {
                (*t.work)();
            }
            for (int round = 0; round < (rounds + 1) / 2; ++round) {
                t.times.push_back(milliseconds_of(*t.work));
            }
        }
    }
    XCloseDisplay(display);
    return {median(timed[2].times), median(timed[0].times), median(timed[3].times),
            median(timed[1].times), median(timed[4].times)};
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--header") == 0) {
            std::printf("%-10s %9s | %9s %10s %9s | %9s %9s %9s\n", "size", "check ms",
                        "capture", "XGetImage", "XGI/cap", "decision", "OpenCV", "dec/OCV");
            return 0;
        }
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        }
    }
    try {
        Display* probe = XOpenDisplay(nullptr);
        if (probe == nullptr) {
            throw std::runtime_error("无法连接 X 显示服务器（DISPLAY 未设置或不可用）");
        }
        const int width = DisplayWidth(probe, DefaultScreen(probe));
        const int height = DisplayHeight(probe, DefaultScreen(probe));
        XCloseDisplay(probe);
        if (rounds <= 0) {
            // About the same wall time per size: fewer rounds for bigger screens.
            rounds = std::clamp(static_cast<int>(2e8 / (static_cast<double>(width) * height)), 15, 200);
        }
        const Row row = measure(rounds);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::printf("%-10s %9.2f | %9.2f %10.2f %8.2fx | %9.2f %9.2f %8.2fx\n", size.c_str(),
                    row.check, row.capture, row.xgetimage, row.xgetimage / row.capture,
                    row.decision, row.opencv, row.decision / row.opencv);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
