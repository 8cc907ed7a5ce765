#include "overlays/region_overlay.h"

#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include "platform/process.h"
#include "overlays/screen_mapping.h"
#include "platform/screen_geometry.h"

namespace blankwatch {

namespace {

constexpr int BAND_WIDTH = 2;

}  // namespace

RubberBandSurface::RubberBandSurface(QWidget* parent, bool dashed) : QWidget(parent), dashed_(dashed)
{
    // The overlay keeps receiving the pointer; the surface only paints.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
}

void RubberBandSurface::clear()
{
    if (drawn_) {
        update_outline(*drawn_);
    }
    drawn_.reset();
}

void RubberBandSurface::draw_rectangle(const QRect& rect)
{
    clear();
    drawn_ = rect;
    update_outline(rect);
}

void RubberBandSurface::update_outline(const QRect& rect)
{
    // Only the lines change: repainting the whole surface would repaint the
    // still image beneath it at every move of the pointer.
    const int margin = BAND_WIDTH + 1;
    update(QRegion(rect.adjusted(-margin, -margin, margin, margin))
               .subtracted(QRegion(rect.adjusted(margin, margin, -margin, -margin))));
}

void RubberBandSurface::paintEvent(QPaintEvent*)
{
    if (!drawn_) {
        return;
    }
    QPainter painter(this);
    QPen pen(dashed_ ? QColor(0x15, 0x65, 0xc0) : QColor(Qt::red));
    pen.setWidth(BAND_WIDTH);
    if (dashed_) {
        pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*drawn_);
}

QString region_hint(RegionPurpose purpose, bool outlined)
{
    if (purpose == RegionPurpose::startup) {
        return QStringLiteral("按住鼠标左键拖动，框选试卷所在的区域\n按 Esc 重新框选，按 Alt+F4 退出程序");
    }
    return QStringLiteral("按住鼠标左键拖动，框选新的试卷区域\n") +
           (outlined ? QStringLiteral("蓝色虚线是现在监控的区域\n") : QString()) +
           QStringLiteral("按 Esc 重新框选，按 Alt+F4 保留原来的区域");
}

RegionOverlay::RegionOverlay(RegionPurpose purpose, const QString& notice, std::optional<ScreenRegion> current)
    : OverlayBase(QStringLiteral("框选试卷区域"), notice.isEmpty()
                                                      ? region_hint(purpose, current.has_value())
                                                      : notice + QLatin1Char('\n') + region_hint(purpose, current.has_value()))
{
    if (current) {
        for (OverlayPane* pane : panes()) {
            auto* outline = new RubberBandSurface(pane, true);
            outline->setGeometry(0, 0, pane->width(), pane->height());
            outline->unsetCursor();
            // Its far edge is the last column and row inside the region.
            const QPointF from = pane->to_local(ScreenPoint{current->x, current->y});
            const QPointF to = pane->to_local(ScreenPoint{current->x + current->width, current->y + current->height});
            outline->draw_rectangle(QRectF(from, to).toRect().adjusted(0, 0, -1, -1));
            outlines_.push_back(outline);
        }
    }
    for (OverlayPane* pane : panes()) {
        auto* band = new RubberBandSurface(pane);
        band->setGeometry(0, 0, pane->width(), pane->height());
        // Shown by the press: until then nothing is drawn and the pointer keeps its shape.
        band->hide();
        bands_.push_back(band);
    }
}

RubberBandSurface* RegionOverlay::band_of(const OverlayPane& pane) const
{
    const qsizetype index = panes().indexOf(&pane);
    return index < 0 ? nullptr : bands_[static_cast<std::size_t>(index)];
}

void RegionOverlay::on_press(const ScreenPoint& at)
{
    start_ = at;
    hide_hint();
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        bands_[i]->clear();
        bands_[i]->show();
        // The pointer turns into a crosshair only from the press on; it shows
        // the grabbing window's shape over every screen.
        panes()[static_cast<qsizetype>(i)]->setCursor(Qt::CrossCursor);
    }
}

void RegionOverlay::on_drag(const ScreenPoint& at)
{
    if (!start_) {
        return;
    }
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const OverlayPane& pane = *panes()[static_cast<qsizetype>(i)];
        bands_[i]->draw_rectangle(QRectF(pane.to_local(*start_), pane.to_local(at)).normalized().toRect());
    }
}

void RegionOverlay::on_release(const ScreenPoint& at)
{
    if (start_) {
        region_ = region_between(*start_, at);
    }
    finish();
}

void RegionOverlay::on_escape() { finish(); }

std::optional<QString> region_refusal(const ScreenRegion& region, std::span<const ScreenRegion> monitors)
{
    if (region.width < MIN_REGION_SIDE || region.height < MIN_REGION_SIDE) {
        return QStringLiteral("框选的区域只有 %1×%2 像素，太小了：请框住整个答题区域（每边至少 %3 像素）。")
            .arg(region.width)
            .arg(region.height)
            .arg(MIN_REGION_SIDE);
    }
    if (!monitors.empty() && !covered_by_monitors(region, monitors)) {
        return QStringLiteral("框选的区域有一部分不在任何显示器上（例如落在两个显示器之间的空隙里）："
                              "请在一个显示器上重新框选。");
    }
    return std::nullopt;
}

std::optional<ScreenRegion> select_region(RegionPurpose purpose, std::optional<ScreenRegion> current,
                                          DesktopStill read_before)
{
    QString notice;
    for (;;) {
        std::optional<ScreenRegion> region;
        bool answered = false;
        {
            RegionOverlay overlay(purpose, notice, current);
            // Only the first: by the next the screen may show something else.
            overlay.show_desktop_still(std::move(read_before));
            read_before = {};
            answered = run_overlay(overlay) && !overlay.closed_by_window_system();
            region = overlay.region();
        }
        // The overlay's windows and images are gone by now.
        return_freed_memory();
        if (!answered) {
            return std::nullopt;
        }
        notice.clear();
        if (region && region->width > 0 && region->height > 0) {
            const std::optional<QString> refusal = region_refusal(*region, desktop_monitors_if_known());
            if (!refusal) {
                return region;
            }
            notice = *refusal;
            print_line(notice.toStdString());
        }
        print_line("未选择有效区域，请重新框选...");
    }
}

}  // namespace blankwatch
