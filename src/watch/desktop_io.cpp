#include "watch/desktop_io.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/desktop_parts.h"
#include "platform/platform_error.h"
#include "watch/background_tone.h"
#include "watch/monitor_events.h"
#include "watch/monitor_state.h"

namespace blankwatch {

namespace {

constexpr int tone_frequency_hz = 2000;
constexpr int tone_duration_ms = 500;

std::string tone_notice(const std::string& failure)
{
    return failure + " 监控继续进行：空白卷照常计数并点击0分位置，只是没有提示音。";
}

class ScreenDesktopIo : public DesktopIo {
public:
    ScreenDesktopIo(DesktopParts desktop, MonitorState& state, MonitorEvents& events)
        : capture_(std::move(desktop.capture)),
          click_(std::move(desktop.click)),
          windows_(std::move(desktop.windows)),
          state_(state)
    {
        if (!capture_ || !click_ || !windows_ || !desktop.tone) {
            throw PlatformError("桌面操作不完整：缺少截图、点击、窗口次序或提示音");
        }
        tone_ = std::make_unique<BackgroundTone>(std::move(desktop.tone), [&events](const std::string& failure) {
            events.notice(tone_notice(failure));
        });
    }

    void capture(const ScreenRegion& region, GrayFrame& frame) override
    {
        const BgrxFrame bgrx = capture_->capture(region);
        if (bgrx.width != region.width || bgrx.height != region.height) {
            throw PlatformError("截图尺寸 " + std::to_string(bgrx.width) + "x" + std::to_string(bgrx.height) +
                                " 与监控区域 " + to_string(region) + " 不符");
        }
        // Straight into the frame's own buffer, which keeps its size from one
        // check to the next.
        gray_from_bgrx(bgrx, frame);
    }

    void tone() override { tone_->start(tone_frequency_hz, tone_duration_ms); }
    ScreenPoint pointer_position() override { return click_->pointer_position(); }
    void move_pointer(const ScreenPoint& point) override { click_->move_pointer(point); }
    bool click(const ScreenPoint& point) override { return click_->click_at(point); }
    Covering covering(const WindowPlace& noted, const ScreenRegion& area, const std::vector<OwnWindow>& ours) override
    {
        return windows_->covering(noted, area, ours);
    }

    double now() override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    void sleep(double seconds) override { state_.pause(seconds); }

private:
    std::unique_ptr<ScreenCapture> capture_;
    std::unique_ptr<PointerClick> click_;
    std::unique_ptr<WindowStack> windows_;
    MonitorState& state_;
    // Last member: its thread ends first, before what its callback could reach.
    std::unique_ptr<BackgroundTone> tone_;
};

}  // namespace

std::unique_ptr<DesktopIo> open_desktop_io(MonitorState& state, MonitorEvents& events)
{
    return desktop_io_from(open_desktop_parts(), state, events);
}

std::unique_ptr<DesktopIo> desktop_io_from(DesktopParts parts, MonitorState& state, MonitorEvents& events)
{
    return std::make_unique<ScreenDesktopIo>(std::move(parts), state, events);
}

}  // namespace blankwatch
