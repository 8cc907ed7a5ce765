#include "overlays/point_picker.h"

#include "platform/process.h"

namespace blankwatch {

QString picker_hint() { return QStringLiteral("点击屏幕上的“0分”按钮\n按 Esc 取消，保留原来的位置"); }

PointPickerOverlay::PointPickerOverlay(ClickHandler on_click)
    : OverlayBase(QString(), picker_hint()), on_click_(std::move(on_click))
{
}

void PointPickerOverlay::on_click(const ScreenPoint& at)
{
    if (picked_) {
        return;
    }
    picked_ = true;
    on_click_(at, *this);
}

void PointPickerOverlay::on_escape()
{
    if (!picked_) {
        finish();
    }
}

bool run_point_picker(PointPickerOverlay::ClickHandler on_click)
{
    bool picked = false;
    {
        PointPickerOverlay overlay(std::move(on_click));
        run_overlay(overlay);
        picked = overlay.picked();
    }
    return_freed_memory();
    return picked;
}

}  // namespace blankwatch
