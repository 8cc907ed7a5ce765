#include <memory>
#include <string>
#include <string_view>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/dpi_awareness.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// "Local\\" is the namespace of this logon session: every start on this desktop
// meets the same mutex, other users' sessions have their own.
constexpr const wchar_t* claim_mutex = L"Local\\blankwatch-watch";
// A message-only window of the holder's UI thread, which later starts find by
// its class and ask to bring the control window forward.
constexpr const wchar_t* claim_window_class = L"blankwatch-watch-claim";
constexpr const wchar_t* forward_message_name = L"blankwatch-bring-forward";

UINT forward_message() { return RegisterWindowMessageW(forward_message_name); }

// The system closes the handle, and drops the mutex with its last handle, when
// the process ends in any way; the window goes with the process too.
class MutexClaim : public InstanceClaim {
public:
    explicit MutexClaim(HANDLE mutex) : mutex_(mutex), message_(forward_message())
    {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = claim_window_class;
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, claim_window_class, L"blankwatch", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
    }
    ~MutexClaim() override
    {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        CloseHandle(mutex_);
    }

    // A mutex can't be taken away: there is never news but the requests.
    int event_fd() const override { return -1; }
    ClaimNews take_news() override { return {}; }

    bool is_forward_request(const char* type, const void* message) const override
    {
        if (window_ == nullptr || std::string_view(type) != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        return msg->hwnd == window_ && msg->message == message_;
    }

private:
    HANDLE mutex_;
    UINT message_;
    HWND window_ = nullptr;
};

}  // namespace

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

// Windows keeps one button state for injected and real input alike: a button
// held now may be the user's.
bool release_synthetic_button() { return false; }

// Desktop composition is always on from Windows 8 on.
bool desktop_blends_windows() { return true; }

std::unique_ptr<InstanceClaim> claim_desktop()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, claim_mutex);
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        throw PlatformError("无法确认这个桌面上是否已经有 blankwatch 在运行：" + describe_windows_error(error));
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return nullptr;
    }
    return std::make_unique<MutexClaim>(mutex);
}

ClaimHolder ask_claim_holder_forward()
{
    ClaimHolder holder;
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, claim_window_class, nullptr);
    if (window == nullptr) {
        return holder;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Started by the user just now, this process may hand the foreground on.
    AllowSetForegroundWindow(process);
    holder.watch = PostMessageW(window, forward_message(), 0, 0) != 0;
    return holder;
}

}  // namespace blankwatch
