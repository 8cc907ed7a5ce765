// Times one check of the whole screen of $DISPLAY while it shows a written and
// a blank page of the seeded page set: the watch's own check (is_blank_screen:
// capture through the real desktop seam, gray, the banded decision, as the
// worker makes it) beside the whole-image check it replaced (capture and the
// bare OpenCV calls on OpenCV's default pool) and, when Python's cv2 and PIL
// are installed, the Python route (PIL grab and the same cv2 calls).
//
//   bench_check [--header] [--rounds N] [--python SCRIPT [--interpreter PYTHON]]
//
// Prints one table row a page (milliseconds: median wall time of a check, and
// process CPU time per check over all threads) and, at 1920x1080, the goals.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "decision/gray_image.h"
#include "decision/page_measure.h"
#include "decision/watch_decision.h"
#include "watch/desktop_io.h"
#include "watch/monitor_loop.h"
#include "watch/monitor_state.h"
#include "watch/screen_check.h"
#include "page_set.h"
#include "platform/desktop_parts.h"
#include "platform/qt_messages.h"

using namespace blankwatch;

namespace {

using Clock = std::chrono::steady_clock;

// The shipped settings (config.example.json).
const BlankRule SHIPPED_RULE{0.97, 12, 0.18};

struct Timing {
    double wall = 0.0;  // median, ms
    double cpu = 0.0;   // per check, ms
};

double process_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Timing time_checks(int rounds, const std::function<void()>& check)
{
    check();
    check();
    std::vector<double> walls;
    const double cpu_start = process_cpu_ms();
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        check();
        walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double cpu = (process_cpu_ms() - cpu_start) / rounds;
    std::sort(walls.begin(), walls.end());
    return {walls[walls.size() / 2], cpu};
}

// CPU the process burns in the half second after a check: threads left spinning.
double idle_cpu_ms(const std::function<void()>& check)
{
    check();
    const double start = process_cpu_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return process_cpu_ms() - start;
}

struct Page {
    const char* name;
    const char* kind;  // which page of the set
    QImage image;
};

std::vector<Page> pages_for(int width, int height)
{
    std::vector<Page> pages = {{"written", "dense_strokes", {}},
                               {"sparse", "sparse_digit", {}},
                               {"blank", "blank_clean", {}}};
    page_set::Options options;
    options.count = 1;
    options.width = width;
    options.height = height;
    page_set::generate(options, [&](const page_set::Page& page) {
        for (Page& wanted : pages) {
            if (page.kind == QString::fromLatin1(wanted.kind)) {
                wanted.image = page_set::as_stored(page);
            }
        }
        return true;
    });
    return pages;
}

// A window over the whole screen that shows one page at a time.
class PageScreen {
public:
    PageScreen()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("无法连接 X 显示服务器（DISPLAY 未设置或不可用）");
        }
        const int screen = DefaultScreen(display_);
        width = DisplayWidth(display_, screen);
        height = DisplayHeight(display_, screen);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display_, screen);
        attributes.event_mask = ExposureMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        do {
            XNextEvent(display_, &event);
        } while (event.type != Expose);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
    }
    ~PageScreen()
    {
        XFreeGC(display_, gc_);
        XCloseDisplay(display_);
    }
    PageScreen(const PageScreen&) = delete;
    PageScreen& operator=(const PageScreen&) = delete;

    void show(const QImage& page)
    {
        const int screen = DefaultScreen(display_);
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                     const_cast<char*>(reinterpret_cast<const char*>(page.constBits())),
                                     page.width(), page.height(), 32, page.bytesPerLine());
        if (image == nullptr) {
            throw std::runtime_error("XCreateImage 失败");
        }
        XPutImage(display_, window_, gc_, image, 0, 0, 0, 0, page.width(), page.height());
        image->data = nullptr;  // the bytes belong to the QImage
        XDestroyImage(image);
        XSync(display_, False);
    }

    int width = 0;
    int height = 0;

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
};

// The check as it was: the whole image at once, on OpenCV's default pool.
bool whole_image_check(ScreenCapture& capture, const ScreenRegion& region, double threshold)
{
    const BgrxFrame frame = capture.capture(region);
    const cv::Mat gray = gray_from_bgrx(frame);
    cv::Mat smoothed;
    cv::Mat marked;
    cv::GaussianBlur(gray, smoothed, cv::Size(5, 5), 0, 0);
    cv::adaptiveThreshold(smoothed, marked, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                          cv::THRESH_BINARY_INV, 11, 2);
    const double ratio = static_cast<double>(cv::countNonZero(marked)) / static_cast<double>(gray.total());
    return is_blank_ratio(ratio, threshold);
}

std::optional<Timing> python_route(const std::string& interpreter, const std::string& script,
                                   const ScreenRegion& region, int rounds)
{
    if (script.empty()) {
        return std::nullopt;
    }
    const std::string command = "'" + interpreter + "' '" + script + "' " + std::to_string(region.x) + " " +
                                std::to_string(region.y) + " " + std::to_string(region.width) + " " +
                                std::to_string(region.height) + " " + std::to_string(rounds) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    Timing timing;
    if (!read || std::sscanf(line, "%lf %lf", &timing.wall, &timing.cpu) != 2) {
        if (read && std::strncmp(line, "SKIP", 4) != 0) {
            std::fprintf(stderr, "Python 路线无法测量: %s", line);
        }
        return std::nullopt;
    }
    return timing;
}

struct Row {
    std::string page;
    bool blank = false;
    Timing before, after;
    double idle_before = 0.0, idle_after = 0.0;
    std::optional<Timing> python;
};

struct PythonRoute {
    std::string interpreter = "python3";
    std::string script;
};

// The worker's desktop seam reports nothing here: the bench never sounds a tone.
class NoEvents : public MonitorEvents {
public:
    void counted(int, const GrayFrame&) override {}
    void notice(const std::string&) override {}
};

Row measure(PageScreen& screen, ScreenCapture& capture, DesktopIo& desktop, MonitorState& state, const Page& page,
            int rounds, const PythonRoute& python)
{
    const ScreenRegion region{0, 0, screen.width, screen.height};
    screen.show(page.image);
    Row row;
    row.page = page.name;
    volatile bool sink = false;

    cv::setNumThreads(-1);  // OpenCV's default pool, as the old check ran
    const auto before = [&] { sink = whole_image_check(capture, region, SHIPPED_RULE.blank_threshold); };
    row.before = time_checks(rounds, before);
    row.idle_before = idle_cpu_ms(before);

    WatchDecision decision(state, SHIPPED_RULE);
    GrayFrame frame;
    const auto check = [&] { return is_blank_screen(region, desktop, state.desktop_turn(), decision, frame); };
    const auto after = [&] { sink = check(); };
    row.after = time_checks(rounds, after);
    row.idle_after = idle_cpu_ms(after);
    row.blank = check();
    // What the screen showed must be the page, judged as its file would be.
    const cv::Mat file_gray = gray_from_bgrx(BgrxFrame{page.image.width(), page.image.height(),
                                                       static_cast<std::size_t>(page.image.bytesPerLine()),
                                                       page.image.constBits()});
    if (row.blank != is_blank_measure(measure_page(file_gray, SHIPPED_RULE.mark_window), SHIPPED_RULE)) {
        throw std::runtime_error(std::string("屏幕上的 ") + page.name + " 页与其图像的判断不同");
    }
    row.python = python_route(python.interpreter, python.script, region, rounds);
    return row;
}

void print_goals(const std::vector<Row>& rows)
{
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    for (const Row& row : rows) {
        if (row.blank) {
            std::printf("  goal %-8s after wall %.2f <= before wall %.2f: %s\n", row.page.c_str(),
                        row.after.wall, row.before.wall, verdict(row.after.wall <= row.before.wall));
            continue;
        }
        if (!row.python) {
            std::printf("  goal %-8s not checked: the Python route is not installed\n", row.page.c_str());
            continue;
        }
        const double speedup = row.python->wall / row.after.wall;
        std::printf("  goal %-8s Python wall / after wall = %.1fx >= 15x: %s; after CPU %.2f <= Python wall / 4 = %.2f: %s\n",
                    row.page.c_str(), speedup, verdict(speedup >= 15.0), row.after.cpu,
                    row.python->wall / 4.0, verdict(row.after.cpu <= row.python->wall / 4.0));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 0;
    PythonRoute python;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--header") == 0) {
            std::printf("%-10s %-8s %-6s | %-15s | %-15s %-9s | %-15s | %s\n", "size", "page", "blank",
                        "before wall/CPU", "after wall/CPU", "idle", "Python wall/CPU", "Python/after wall");
            return 0;
        }
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--python") == 0 && i + 1 < argc) {
            python.script = argv[++i];
        } else if (std::strcmp(argv[i], "--interpreter") == 0 && i + 1 < argc) {
            python.interpreter = argv[++i];
        }
    }
    try {
        // Fonts for the pages; nothing is shown through Qt.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        keep_qt_notes_from_users();
        QGuiApplication app(argc, argv);
        PageScreen screen;
        if (rounds <= 0) {
            // About the same wall time per size: fewer rounds for bigger screens.
            rounds = std::clamp(static_cast<int>(2e8 / (static_cast<double>(screen.width) * screen.height)), 15, 200);
        }
        // The old check on the platform's capture; the watch's through its own seam.
        DesktopParts parts = open_desktop_parts();
        MonitorState state;
        NoEvents events;
        const std::unique_ptr<DesktopIo> desktop = open_desktop_io(state, events);
        std::vector<Row> rows;
        for (const Page& page : pages_for(screen.width, screen.height)) {
            rows.push_back(measure(screen, *parts.capture, *desktop, state, page, rounds, python));
        }
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        for (const Row& row : rows) {
            char python_text[64] = "-";
            char ratio_text[32] = "-";
            if (row.python) {
                std::snprintf(python_text, sizeof python_text, "%6.2f %6.2f", row.python->wall, row.python->cpu);
                std::snprintf(ratio_text, sizeof ratio_text, "%.1fx", row.python->wall / row.after.wall);
            }
            std::printf("%-10s %-8s %-6s | %6.2f %6.2f   | %6.2f %6.2f   %4.1f/%-4.1f | %-15s | %s\n",
                        size.c_str(), row.page.c_str(), row.blank ? "yes" : "no", row.before.wall,
                        row.before.cpu, row.after.wall, row.after.cpu, row.idle_before, row.idle_after,
                        python_text, ratio_text);
        }
        if (screen.width == 1920 && screen.height == 1080) {
            print_goals(rows);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
