// Over 400 lines: the session checks, the button release and the desktop's claim share the X helpers here.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>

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

// glibc's own starting bound, kept for the whole run.
constexpr int MMAP_THRESHOLD_BYTES = 128 * 1024;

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
    // Blocks of a frame's size and up come straight from the system and go back
    // to it once freed. Left to itself, glibc raises that bound to the largest
    // block freed so far (the overlay's screen still), and later frames and
    // judgement buffers then stay in its heaps, among small blocks that keep
    // the freed space from going back: megabytes more with every hundred zeros.
    mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD_BYTES);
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
// A property of the owner window, named as the selection, holding the owner's
// process id: what tells a blankwatch's claim from another program's.
constexpr const char* claim_mark = "_BLANKWATCH_WATCH";
// The message a later start sends the owner window: bring your window forward.
constexpr const char* forward_message = "_BLANKWATCH_FORWARD";

bool is_watch_window(X11Connection& connection, Window window)
{
    const Atom mark = XInternAtom(connection.display(), claim_mark, False);
    connection.clear_failure();
    const bool marked = cardinal_property(connection.display(), window, mark).has_value();
    // A window gone meanwhile leaves an error that concerns nothing else.
    connection.clear_failure();
    return marked;
}

std::string text_property(Display* display, Window window, Atom property)
{
    XTextProperty text{};
    std::string value;
    if (XGetTextProperty(display, window, &text, property) != 0 && text.value != nullptr) {
        value.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return value;
}

// What can be told of another program's window: its name, class and process.
std::string describe_window(X11Connection& connection, Window window)
{
    Display* display = connection.display();
    connection.clear_failure();
    std::string text = "窗口 0x";
    {
        char id[32];
        std::snprintf(id, sizeof id, "%lx", static_cast<unsigned long>(window));
        text += id;
    }
    const std::string name = text_property(display, window, XA_WM_NAME);
    if (!name.empty()) {
        text += "，标题“" + name.substr(0, 60) + "”";
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) != 0) {
        if (hint.res_class != nullptr && *hint.res_class != '\0') {
            text += "，程序类别“" + std::string(hint.res_class).substr(0, 60) + "”";
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    if (const std::optional<long> pid = cardinal_property(display, window, pid_atom)) {
        text += "，进程号 " + std::to_string(*pid);
    }
    connection.clear_failure();
    return text;
}

// The claim is the selection's ownership by a window of this connection; the
// server drops both when the connection closes, also when the process dies.
class SelectionClaim : public InstanceClaim {
public:
    SelectionClaim()
        : display_(connection.display()),
          selection_(XInternAtom(display_, claim_selection, False)),
          forward_(XInternAtom(display_, forward_message, False))
    {
        owner_ = XCreateWindow(display_, connection.root(), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, 0, nullptr);
        const long pid = getpid();
        XChangeProperty(display_, owner_, XInternAtom(display_, claim_mark, False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XStoreName(display_, owner_, "blankwatch");
    }

    // Takes the selection where no one holds it, or (`over_others`) where
    // someone that is not a blankwatch does. The grab makes the look and the
    // take one step, also against a second start at the same moment.
    Window take(bool over_others)
    {
        XGrabServer(display_);
        Window holder = XGetSelectionOwner(display_, selection_);
        if (holder == None || (over_others && holder != owner_ && !is_watch_window(connection, holder))) {
            XSetSelectionOwner(display_, selection_, owner_, CurrentTime);
            holder = XGetSelectionOwner(display_, selection_);
        }
        XUngrabServer(display_);
        XFlush(display_);
        return holder;
    }

    Window owner() const { return owner_; }

    int event_fd() const override { return ConnectionNumber(display_); }

    ClaimNews take_news() override
    {
        ClaimNews news;
        if (connection.lost()) {
            news.lost = CONNECTION_LOST;
            return news;
        }
        const auto now = std::chrono::steady_clock::now();
        for (;;) {
            bool cleared = false;
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionClear && event.xselectionclear.selection == selection_) {
                    cleared = true;
                    clears_.push_back(now);
                    taker_ = XGetSelectionOwner(display_, selection_);
                } else if (event.type == ClientMessage && event.xclient.message_type == forward_) {
                    ++news.forward_requests;
                }
            }
            while (!clears_.empty() && now - clears_.front() > FIGHT_SPAN) {
                clears_.pop_front();
            }
            if (clears_.size() > FIGHT_CLEARS) {
                // A program that takes the claim again at once is not fought
                // without end: taken back every few seconds, and named meanwhile.
                if (now - last_retake_ >= FIGHT_RETRY) {
                    take(true);
                    last_retake_ = now;
                }
                lost_ = "另一个程序不断占用本程序在这个桌面上的运行标记 _BLANKWATCH_WATCH，再启动一次本程序时可能无法察觉：" +
                        (taker_ != None && taker_ != owner_ ? describe_window(connection, taker_)
                                                            : std::string("原因不明")) +
                        "。";
                break;
            }
            if (cleared || !lost_.empty()) {
                retake();
                last_retake_ = now;
            }
            // What Xlib read while the claim was taken back sits in its queue,
            // where the descriptor no longer shows it.
            if (XEventsQueued(display_, QueuedAlready) == 0) {
                break;
            }
        }
        news.lost = lost_;
        return news;
    }

    bool is_forward_request(const char*, const void*) const override { return false; }

    X11Connection connection;

private:
    void retake()
    {
        connection.clear_failure();
        const Window holder = take(true);
        if (connection.sync_and_check() && connection.lost()) {
            lost_ = CONNECTION_LOST;
        } else if (holder == owner_) {
            lost_.clear();
        } else if (holder != None && is_watch_window(connection, holder)) {
            lost_ = "这个桌面上另有一个试卷空白监控系统在运行，两个同时监控会各自点击0分：请关闭其中一个。";
        } else {
            lost_ = "无法重新占用本程序在这个桌面上的运行标记 _BLANKWATCH_WATCH，再启动一次本程序时将无法察觉：" +
                    (holder != None ? describe_window(connection, holder) : std::string("原因不明")) + "。";
        }
    }

    static constexpr const char* CONNECTION_LOST =
        "与 X 显示的连接已断开，无法确认这个桌面上只有一个 blankwatch 在监控。";
    // More losses than this within the span are a fight.
    static constexpr std::size_t FIGHT_CLEARS = 3;
    static constexpr std::chrono::seconds FIGHT_SPAN{20};
    static constexpr std::chrono::seconds FIGHT_RETRY{3};

    Display* display_;
    Atom selection_;
    Atom forward_;
    Window owner_ = 0;
    std::string lost_;
    std::deque<std::chrono::steady_clock::time_point> clears_;  // losses of the claim, oldest first
    std::chrono::steady_clock::time_point last_retake_{};
    Window taker_ = None;  // who took it last
};

}  // namespace

bool release_synthetic_button()
{
    try {
        X11Connection connection;
        Display* display = connection.display();
        int opcode = 0;
        int event_base = 0;
        int error_base = 0;
        int major = 2;
        int minor = 0;
        if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) ||
            XIQueryVersion(display, &major, &minor) != Success) {
            return false;
        }
        // Each device keeps its own buttons: the one that XTest's input goes
        // through is the server's "... XTEST pointer", apart from real mice.
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        bool held = false;
        for (int i = 0; i < count && devices != nullptr; ++i) {
            const XIDeviceInfo& device = devices[i];
            if (device.use != XISlavePointer || device.name == nullptr ||
                std::string_view(device.name).find("XTEST") == std::string_view::npos) {
                continue;
            }
            for (int c = 0; c < device.num_classes; ++c) {
                if (device.classes[c]->type != XIButtonClass) {
                    continue;
                }
                const auto* buttons = reinterpret_cast<const XIButtonClassInfo*>(device.classes[c]);
                held = held || (buttons->state.mask_len > 0 && XIMaskIsSet(buttons->state.mask, 1));
            }
        }
        if (devices != nullptr) {
            XIFreeDeviceInfo(devices);
        }
        if (!held) {
            return false;
        }
        connection.clear_failure();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        return !connection.sync_and_check().has_value();
    } catch (const PlatformError&) {
        return false;
    }
}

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
    claim->connection.clear_failure();
    const bool owned = claim->take(false) == claim->owner();
    if (const std::optional<X11Failure> failure = claim->connection.sync_and_check()) {
        throw PlatformError("无法确认这个桌面上是否已经有 blankwatch 在运行：" + claim->connection.describe(*failure));
    }
    if (!owned) {
        return nullptr;
    }
    return claim;
}

ClaimHolder ask_claim_holder_forward()
{
    ClaimHolder holder;
    try {
        X11Connection connection;
        Display* display = connection.display();
        const Window owner = XGetSelectionOwner(display, XInternAtom(display, claim_selection, False));
        if (owner == None) {
            return holder;
        }
        if (!is_watch_window(connection, owner)) {
            holder.other = describe_window(connection, owner);
            return holder;
        }
        // Sent with no event mask, the message goes to the client that made the window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = owner;
        event.xclient.message_type = XInternAtom(display, forward_message, False);
        event.xclient.format = 32;
        connection.clear_failure();
        XSendEvent(display, owner, False, NoEventMask, &event);
        holder.watch = !connection.sync_and_check().has_value();
    } catch (const PlatformError&) {
        // Not told: the refusal says no more than that a watch runs.
    }
    return holder;
}

}  // namespace blankwatch
