#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/dpi_awareness.h"
#include "platform/win/virtual_desktop.h"

namespace blankwatch {

void prepare_process_for_desktop()
{
    make_process_dpi_aware(system_dpi_awareness_calls());
}

void check_desktop_session()
{
    // A service or a session without a desktop has no screen to read.
    const ScreenRegion desktop = virtual_desktop();
    if (desktop.width <= 0 || desktop.height <= 0) {
        throw PlatformError("blankwatch 需要在有显示器的 Windows 桌面会话中运行：找不到可读取的屏幕。");
    }
}

}  // namespace blankwatch
