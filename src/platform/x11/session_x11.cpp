#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/x11/display_key.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_pointer_click.h"
#include "platform/x11/x11_screen_capture.h"

namespace blankwatch {

namespace {

constexpr std::string_view needs_x11 = "blankwatch 需要 X11 会话才能运行：";

bool env_is(const char* name, std::string_view value)
{
    const char* set = std::getenv(name);
    return set != nullptr && value == set;
}

bool env_non_empty(const char* name)
{
    const char* set = std::getenv(name);
    return set != nullptr && *set != '\0';
}

[[noreturn]] void refuse(std::string_view reason)
{
    throw PlatformError(std::string(needs_x11) + std::string(reason));
}

}  // namespace

void prepare_process_for_desktop()
{
    // The worker and the UI thread each use Xlib; on a libX11 older than 1.8
    // this has to come before any other Xlib call (later ones do it themselves).
    XInitThreads();
}

void check_desktop_session()
{
    constexpr std::string_view wayland_reason =
        "当前是 Wayland 会话。在 Wayland 下 blankwatch 读到的屏幕是一片黑色（会被当成空白卷），"
        "发出的点击也到不了其他程序。请注销，在登录界面选择 X11（Xorg）会话后再启动 blankwatch。";
    if (env_is("XDG_SESSION_TYPE", "wayland") || env_non_empty("WAYLAND_DISPLAY")) {
        refuse(wayland_reason);
    }
    if (!env_non_empty("DISPLAY")) {
        refuse("没有设置 DISPLAY 环境变量，找不到 X 显示。");
    }
    try {
        X11Connection connection;
        // Xwayland announces itself even where the environment was cleaned.
        int opcode = 0;
        int event_base = 0;
        int error_base = 0;
        if (XQueryExtension(connection.display(), "XWAYLAND", &opcode, &event_base, &error_base) == True) {
            refuse(wayland_reason);
        }
        check_bgrx_pixel_format(connection.display());
        check_xtest(connection.display());
    } catch (const PlatformError& error) {
        if (std::string_view(error.what()).starts_with(needs_x11)) {
            throw;
        }
        refuse(error.what());
    }
}

std::string desktop_instance_key()
{
    // Xlib opens the display named by $DISPLAY; this names the same one.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        throw PlatformError("无法确定当前桌面：没有设置 DISPLAY 环境变量。");
    }
    if (std::optional<std::string> key = instance_key_for_display(display)) {
        return *key;
    }
    throw PlatformError("无法确定当前桌面：DISPLAY 环境变量的值 \"" + std::string(display) +
                        "\" 不是有效的 X 显示名。");
}

}  // namespace blankwatch
