#include <memory>
#include <string>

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

// The system closes the handle, and drops the mutex with its last handle, when
// the process ends in any way.
class MutexClaim : public InstanceClaim {
public:
    explicit MutexClaim(HANDLE mutex) : mutex_(mutex) {}
    ~MutexClaim() override { CloseHandle(mutex_); }

private:
    HANDLE mutex_;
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

}  // namespace blankwatch
