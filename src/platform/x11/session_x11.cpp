#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform_error.h"
#include "platform/screen_geometry.h"
#include "platform/session.h"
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

std::vector<ScreenRegion> desktop_monitors()
{
    X11Connection connection;
    if (std::optional<std::vector<ScreenRegion>> monitors = connection.monitors()) {
        return *monitors;
    }
    throw PlatformError("无法读取显示器的排列。");
}

namespace {

// One name per display, whoever starts the program and whatever its environment.
constexpr const char* claim_selection = "_BLANKWATCH_WATCH";

// The claim is the selection's ownership by a window of this connection; the
// server drops both when the connection closes, also when the process dies.
class SelectionClaim : public InstanceClaim {
public:
    SelectionClaim() = default;
    X11Connection connection;
};

}  // namespace

bool desktop_blends_windows()
{
    // A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display) {
        return false;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.c_str(), False);
    return XGetSelectionOwner(display.get(), selection) != None;
}

std::unique_ptr<InstanceClaim> claim_desktop()
{
    auto claim = std::make_unique<SelectionClaim>();
    Display* display = claim->connection.display();
    claim->connection.clear_failure();
    const Atom selection = XInternAtom(display, claim_selection, False);
    const Window owner_window = XCreateWindow(display, claim->connection.root(), -1, -1, 1, 1, 0, CopyFromParent,
                                              InputOnly, CopyFromParent, 0, nullptr);
    // Two starts at one moment: the grab makes the look and the take one step.
    XGrabServer(display);
    const bool free = XGetSelectionOwner(display, selection) == None;
    if (free) {
        XSetSelectionOwner(display, selection, owner_window, CurrentTime);
    }
    const bool owned = free && XGetSelectionOwner(display, selection) == owner_window;
    XUngrabServer(display);
    if (const std::optional<X11Failure> failure = claim->connection.sync_and_check()) {
        throw PlatformError("无法确认这个桌面上是否已经有 blankwatch 在运行：" + claim->connection.describe(*failure));
    }
    if (!owned) {
        return nullptr;
    }
    return claim;
}

}  // namespace blankwatch
