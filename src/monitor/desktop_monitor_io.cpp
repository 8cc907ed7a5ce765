#include <memory>
#include <utility>

#include "app/run_values.h"
#include "monitor/blank_detector.h"
#include "monitor/monitor_loop.h"
#include "platform/desktop_io.h"
#include "platform/platform_error.h"

namespace blankwatch {

namespace {

constexpr int tone_frequency_hz = 2000;
constexpr int tone_duration_ms = 500;

class DesktopMonitorIo : public MonitorIo {
public:
    explicit DesktopMonitorIo(DesktopIo desktop) : desktop_(std::move(desktop))
    {
        if (!desktop_.capture || !desktop_.click || !desktop_.tone) {
            throw PlatformError("桌面操作不完整：缺少截图、点击或提示音");
        }
    }

    bool is_blank(const ScreenRegion& region) override
    {
        return is_blank_screen(region, *desktop_.capture, detector_);
    }
    void tone() override { desktop_.tone->play(tone_frequency_hz, tone_duration_ms); }
    void click(const ScreenPoint& point) override { desktop_.click->click_at(point); }
    void sleep(double seconds) override { sleep_seconds(seconds); }

private:
    DesktopIo desktop_;
    BlankDetector detector_{BlankRule{BLANK_THRESHOLD}};
};

}  // namespace

std::unique_ptr<MonitorIo> open_desktop_monitor_io()
{
    return std::make_unique<DesktopMonitorIo>(open_desktop_io());
}

}  // namespace blankwatch
