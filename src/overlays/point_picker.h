#pragma once

#include <functional>

#include "overlays/overlay_base.h"
#include "platform/screen_types.h"

namespace blankwatch {

// The translucent cover of every screen on which one press of the primary
// button picks the zero-score point. No title, no pointer shape of its own.
class PointPickerOverlay : public OverlayBase {
    Q_OBJECT
public:
    // Gets the point in physical screen pixels, and the overlay so it can close it
    // at the right moment.
    using ClickHandler = std::function<void(const ScreenPoint&, PointPickerOverlay&)>;

    explicit PointPickerOverlay(ClickHandler on_click);

    void on_click(const ScreenPoint& at);
    // Cancels the pick: the point in use stays.
    void on_escape();

    bool picked() const { return picked_; }

protected:
    void pointer_pressed(const ScreenPoint& at) override { on_click(at); }
    void escape_pressed() override { on_escape(); }

private:
    ClickHandler on_click_;
    bool picked_ = false;
};

// The hint shown on the picker.
QString picker_hint();

// Runs one pick modally; `on_click` must close the overlay. Returns whether a
// point was picked: false after Escape, or when something else closed the overlay.
bool run_point_picker(PointPickerOverlay::ClickHandler on_click);

}  // namespace blankwatch
