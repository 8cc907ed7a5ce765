#pragma once

#include <optional>
#include <span>
#include <vector>

#include <QWidget>

#include "overlays/overlay_base.h"
#include "platform/screen_types.h"

namespace blankwatch {

// Where the rubber band is drawn: it covers the whole of one pane and paints
// nothing until it is given a rectangle.
class RubberBandSurface : public QWidget {
    Q_OBJECT
public:
    // The new rectangle: solid red. The one in use: `dashed` blue.
    explicit RubberBandSurface(QWidget* parent, bool dashed = false);
    void clear();
    // In the pane's logical pixels.
    void draw_rectangle(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void update_outline(const QRect& rect);

    std::optional<QRect> drawn_;
    bool dashed_ = false;
};

// Why a region is framed: the words of the hint, and what closing the overlay
// means, depend on it.
enum class RegionPurpose {
    startup,   // closing ends the program
    reselect,  // closing keeps the region in use
};

// One framing run over every screen. Its state is dropped with the window.
class RegionOverlay : public OverlayBase {
    Q_OBJECT
public:
    // `notice` says why the last framing was refused; it leads the hint.
    // `current`: the region in use, outlined until a new one is framed.
    explicit RegionOverlay(RegionPurpose purpose = RegionPurpose::startup, const QString& notice = {},
                           std::optional<ScreenRegion> current = std::nullopt);

    // Physical screen pixels.
    void on_press(const ScreenPoint& at);
    void on_drag(const ScreenPoint& at);
    void on_release(const ScreenPoint& at);
    void on_escape();

    // Set by a release that followed a press; physical screen pixels.
    const std::optional<ScreenRegion>& region() const { return region_; }
    // The drawing surface of this window; each pane has its own, shown from the press on.
    RubberBandSurface* band() const { return bands_.front(); }
    RubberBandSurface* band_of(const OverlayPane& pane) const;
    // The outline of the region in use on this window; none at start-up.
    RubberBandSurface* current_outline() const { return outlines_.empty() ? nullptr : outlines_.front(); }

protected:
    void pointer_pressed(const ScreenPoint& at) override { on_press(at); }
    void pointer_dragged(const ScreenPoint& at) override { on_drag(at); }
    void pointer_released(const ScreenPoint& at) override { on_release(at); }
    void escape_pressed() override { on_escape(); }

private:
    std::vector<RubberBandSurface*> bands_;  // children of panes(), in that order
    std::vector<RubberBandSurface*> outlines_;
    std::optional<ScreenPoint> start_;
    std::optional<ScreenRegion> region_;
};

// The hint shown on the overlay; `outlined` when the region in use is drawn.
QString region_hint(RegionPurpose purpose, bool outlined = false);

// A real answer area is far larger: anything smaller is a shaky click, and a
// few pixels of a written page can look blank.
inline constexpr int MIN_REGION_SIDE = 32;

// Why a framed region of positive size can't be watched, in Chinese, or nothing
// when it can. `monitors` empty: where the monitors lie is unknown, and only the
// size is checked.
std::optional<QString> region_refusal(const ScreenRegion& region, std::span<const ScreenRegion> monitors);

// Returns a region of positive width and height, opening fresh overlays as often
// as needed, or nothing when the window system closed the overlay (the window
// manager's close, Alt+F4) or the application is quitting.
// `current` is outlined on the overlay.
// `read_before`: a still of the desktop for the first overlay (OverlayBase::show_desktop_still).
std::optional<ScreenRegion> select_region(RegionPurpose purpose = RegionPurpose::startup,
                                          std::optional<ScreenRegion> current = std::nullopt,
                                          DesktopStill read_before = {});

}  // namespace blankwatch
