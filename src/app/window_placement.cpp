#include "app/window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "overlays/screen_mapping.h"

namespace blankwatch {

namespace {

// A frame not yet known: a title bar and borders as large as common themes draw them.
constexpr int GUESSED_TITLE = 40;
constexpr int GUESSED_BORDER = 10;

std::int64_t right(const ScreenRegion& r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottom(const ScreenRegion& r) { return std::int64_t{r.y} + r.height; }

std::int64_t overlap(const ScreenRegion& a, const ScreenRegion& b)
{
    const std::int64_t w = std::min(right(a), right(b)) - std::max(a.x, b.x);
    const std::int64_t h = std::min(bottom(a), bottom(b)) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

ScreenRegion grown(const ScreenRegion& r, int by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

bool covers_point(const ScreenRegion& window, const std::optional<ScreenPoint>& point)
{
    if (!point) {
        return false;
    }
    return overlap(window, ScreenRegion{point->x - PLACEMENT_GAP, point->y - PLACEMENT_GAP, 2 * PLACEMENT_GAP + 1,
                                        2 * PLACEMENT_GAP + 1}) > 0;
}

int clamp_into(std::int64_t at, int size, int low, int length)
{
    const std::int64_t high = std::int64_t{low} + length - size;
    return static_cast<int>(std::clamp<std::int64_t>(at, low, std::max<std::int64_t>(low, high)));
}

// The monitors, the one holding most of the region first.
std::vector<ScreenRegion> by_share_of_region(const ScreenRegion& region, std::span<const ScreenRegion> areas)
{
    std::vector<ScreenRegion> ordered(areas.begin(), areas.end());
    std::stable_sort(ordered.begin(), ordered.end(), [&](const ScreenRegion& a, const ScreenRegion& b) {
        return overlap(a, region) > overlap(b, region);
    });
    return ordered;
}

// The first candidate that leaves everything free, else the least bad one.
ScreenPoint best_of(const std::vector<ScreenRegion>& candidates, const KeepClear& keep)
{
    const ScreenRegion* best = nullptr;
    std::int64_t best_cost = std::numeric_limits<std::int64_t>::max();
    for (const ScreenRegion& candidate : candidates) {
        if (leaves_clear(candidate, keep)) {
            return {candidate.x, candidate.y};
        }
        const std::int64_t cost = (covers_point(candidate, keep.point) ? std::int64_t{1} << 60 : 0) +
                                  overlap(candidate, grown(keep.region, PLACEMENT_GAP));
        if (cost < best_cost) {
            best_cost = cost;
            best = &candidate;
        }
    }
    return best != nullptr ? ScreenPoint{best->x, best->y} : ScreenPoint{};
}

std::vector<ScreenRegion> corners_of(const ScreenRegion& area, int width, int height)
{
    const int left = area.x;
    const int top = area.y;
    const int far_x = clamp_into(right(area) - width, width, area.x, area.width);
    const int far_y = clamp_into(bottom(area) - height, height, area.y, area.height);
    return {{far_x, far_y, width, height}, {left, far_y, width, height}, {far_x, top, width, height},
            {left, top, width, height}};
}

}  // namespace

bool leaves_clear(const ScreenRegion& window, const KeepClear& keep)
{
    return overlap(window, grown(keep.region, PLACEMENT_GAP)) == 0 && !covers_point(window, keep.point);
}

ScreenPoint place_beside(int width, int height, const KeepClear& keep, std::span<const ScreenRegion> work_areas)
{
    const ScreenRegion& region = keep.region;
    const int gap = PLACEMENT_GAP + 1;
    std::vector<ScreenRegion> candidates;
    for (const ScreenRegion& area : by_share_of_region(region, work_areas)) {
        if (width > area.width || height > area.height) {
            continue;
        }
        // Along the side the window sits on, first level with the region, then
        // either side of the point, then at the monitor's edges.
        std::vector<std::int64_t> along_y{region.y, area.y, bottom(area) - height};
        std::vector<std::int64_t> along_x{region.x, area.x, right(area) - width};
        if (keep.point) {
            along_y.push_back(std::int64_t{keep.point->y} + gap);
            along_y.push_back(std::int64_t{keep.point->y} - gap - height);
            along_x.push_back(std::int64_t{keep.point->x} + gap);
            along_x.push_back(std::int64_t{keep.point->x} - gap - width);
        }
        const std::int64_t sides_x[2] = {right(region) + gap, std::int64_t{region.x} - gap - width};
        const std::int64_t sides_y[2] = {bottom(region) + gap, std::int64_t{region.y} - gap - height};
        for (const std::int64_t x : sides_x) {
            for (const std::int64_t y : along_y) {
                candidates.push_back({clamp_into(x, width, area.x, area.width),
                                      clamp_into(y, height, area.y, area.height), width, height});
            }
        }
        for (const std::int64_t y : sides_y) {
            for (const std::int64_t x : along_x) {
                candidates.push_back({clamp_into(x, width, area.x, area.width),
                                      clamp_into(y, height, area.y, area.height), width, height});
            }
        }
        for (const ScreenRegion& corner : corners_of(area, width, height)) {
            candidates.push_back(corner);
        }
    }
    if (candidates.empty() && !work_areas.empty()) {
        // Larger than every monitor: its top-left corner on the region's monitor.
        const ScreenRegion area = by_share_of_region(region, work_areas).front();
        candidates.push_back({area.x, area.y, width, height});
    }
    return best_of(candidates, keep);
}

ScreenPoint place_in_corner(int width, int height, const KeepClear& keep, std::span<const ScreenRegion> work_areas)
{
    std::vector<ScreenRegion> candidates;
    for (const ScreenRegion& area : by_share_of_region(keep.region, work_areas)) {
        for (const ScreenRegion& corner : corners_of(area, width, height)) {
            candidates.push_back(corner);
        }
    }
    if (candidates.empty() || std::none_of(candidates.begin(), candidates.end(),
                                           [&](const ScreenRegion& c) { return leaves_clear(c, keep); })) {
        // No corner is free: anywhere beside the region will do.
        const ScreenPoint beside = place_beside(width, height, keep, work_areas);
        candidates.insert(candidates.begin(), ScreenRegion{beside.x, beside.y, width, height});
    }
    return best_of(candidates, keep);
}

std::vector<ScreenRegion> physical_work_areas()
{
    std::vector<ScreenRegion> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        const ScreenPoint corner = to_physical(QPointF(area.topLeft()), *screen);
        const double ratio = screen->devicePixelRatio();
        areas.push_back({corner.x, corner.y, static_cast<int>(std::floor(area.width() * ratio)),
                         static_cast<int>(std::floor(area.height() * ratio))});
    }
    return areas;
}

ScreenRegion physical_frame(const QWidget& window)
{
    QRect frame = window.frameGeometry();
    if (frame == window.geometry() && !(window.windowFlags() & Qt::FramelessWindowHint)) {
        // Not framed yet: a frame will come where a window manager runs.
        frame = window.geometry().adjusted(-GUESSED_BORDER, -GUESSED_TITLE, GUESSED_BORDER, GUESSED_BORDER);
    }
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    const ScreenPoint corner = to_physical(QPointF(frame.topLeft()), *screen);
    const double ratio = screen->devicePixelRatio();
    return {corner.x, corner.y, static_cast<int>(std::ceil(frame.width() * ratio)),
            static_cast<int>(std::ceil(frame.height() * ratio))};
}

void move_frame_to(QWidget& window, const ScreenPoint& top_left)
{
    // The screen that will hold the corner decides the scale.
    QScreen* target = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const ScreenPoint origin = to_physical(QPointF(area.topLeft()), *screen);
        const double ratio = screen->devicePixelRatio();
        if (top_left.x >= origin.x && top_left.x < origin.x + area.width() * ratio && top_left.y >= origin.y &&
            top_left.y < origin.y + area.height() * ratio) {
            target = screen;
            break;
        }
    }
    const QPointF logical = to_logical(top_left, *target);
    // Placed by its own corner, not by its frame's: the toolkit then keeps
    // placing it by its own corner when it grows or shrinks, where a window
    // placed by its frame can shift by the frame's size.
    QPoint margin;
    if (!(window.windowFlags() & Qt::FramelessWindowHint)) {
        const QRect frame = window.frameGeometry();
        margin = frame == window.geometry() ? QPoint(GUESSED_BORDER, GUESSED_TITLE)
                                            : window.geometry().topLeft() - frame.topLeft();
    }
    const QPoint corner(static_cast<int>(std::ceil(logical.x())), static_cast<int>(std::ceil(logical.y())));
    window.setGeometry(QRect(corner + margin, window.size()));
}

}  // namespace blankwatch
