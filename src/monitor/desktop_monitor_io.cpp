#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <opencv2/core/mat.hpp>

#include "monitor/background_tone.h"
#include "monitor/blank_detector.h"
#include "monitor/blank_sample.h"
#include "monitor/monitor_loop.h"
#include "platform/desktop_io.h"
#include "platform/platform_error.h"

namespace blankwatch {

namespace {

constexpr int tone_frequency_hz = 2000;
constexpr int tone_duration_ms = 500;

std::string tone_notice(const std::string& failure)
{
    return failure + " 监控继续进行：空白卷照常计数并点击0分位置，只是没有提示音。";
}

class DesktopMonitorIo : public MonitorIo {
public:
    DesktopMonitorIo(DesktopIo desktop, MonitorState& state, const WatchSettings& settings, MonitorEvents& events)
        : capture_(std::move(desktop.capture)),
          click_(std::move(desktop.click)),
          windows_(std::move(desktop.windows)),
          state_(state),
          detector_(settings.rule)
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
        // Converted straight into the frame's own buffer, which keeps its size
        // from one check to the next.
        frame.width = bgrx.width;
        frame.height = bgrx.height;
        frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
        cv::Mat gray(frame.height, frame.width, CV_8UC1, frame.pixels.data());
        gray_from_bgrx(bgrx, gray);
        if (gray.data != frame.pixels.data()) {
            throw PlatformError("截图的灰度转换没有写入预留的缓冲区");
        }
    }

    bool is_blank(const GrayFrame& frame) override
    {
        const cv::Mat gray(frame.height, frame.width, CV_8UC1, const_cast<std::uint8_t*>(frame.pixels.data()));
        // Held for this page only: a sample set or cleared meanwhile counts from the next.
        const std::shared_ptr<const BlankSample> sample = state_.BLANK_SAMPLE.get();
        return is_blank_page(gray, sample.get(), detector_);
    }

    void tone() override { tone_->start(tone_frequency_hz, tone_duration_ms); }
    ScreenPoint pointer_position() override { return click_->pointer_position(); }
    void move_pointer(const ScreenPoint& point) override { click_->move_pointer(point); }
    bool click(const ScreenPoint& point) override { return click_->click_at(point); }
    Covering covering(NativeWindow window, const ScreenRegion& area, const std::vector<OwnWindow>& ours) override
    {
        return windows_->covering(window, area, ours);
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
    BlankDetector detector_;
    // Last member: its thread ends first, before what its callback could reach.
    std::unique_ptr<BackgroundTone> tone_;
};

}  // namespace

std::unique_ptr<MonitorIo> open_desktop_monitor_io(MonitorState& state, const WatchSettings& settings,
                                                   MonitorEvents& events)
{
    return std::make_unique<DesktopMonitorIo>(open_desktop_io(), state, settings, events);
}

}  // namespace blankwatch
