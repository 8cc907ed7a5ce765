#include "platform/win/gdi_screen_capture.h"

#include <cwchar>
#include <limits>

#include "platform/platform_error.h"
#include "platform/win/virtual_desktop.h"
#include "platform/win/win_text.h"
#include "platform/win/windows_include.h"

namespace blankwatch {

namespace {

// Each GDI object below is given back on every path, also when a step throws.

class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc()
    {
        if (dc_ != nullptr) {
            ReleaseDC(nullptr, dc_);
        }
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class MemoryDc {
public:
    explicit MemoryDc(HDC compatible_with) : dc_(CreateCompatibleDC(compatible_with)) {}
    ~MemoryDc()
    {
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

class Bitmap {
public:
    Bitmap(HDC compatible_with, int width, int height)
        : bitmap_(CreateCompatibleBitmap(compatible_with, width, height))
    {
    }
    ~Bitmap()
    {
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP get() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// A bitmap must leave its device context before it is deleted or read with GetDIBits.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() { release(); }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    bool ok() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
    void release()
    {
        if (ok()) {
            SelectObject(dc_, previous_);
        }
        previous_ = nullptr;
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

class DesktopHandle {
public:
    explicit DesktopHandle(HDESK desktop) : desktop_(desktop) {}
    ~DesktopHandle()
    {
        if (desktop_ != nullptr) {
            CloseDesktop(desktop_);
        }
    }
    DesktopHandle(const DesktopHandle&) = delete;
    DesktopHandle& operator=(const DesktopHandle&) = delete;
    HDESK get() const { return desktop_; }

private:
    HDESK desktop_;
};

std::wstring desktop_name(HDESK desktop)
{
    DWORD bytes = 0;
    GetUserObjectInformationW(desktop, UOI_NAME, nullptr, 0, &bytes);
    if (bytes == 0) {
        return {};
    }
    std::wstring name(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!GetUserObjectInformationW(desktop, UOI_NAME, name.data(), bytes, &bytes)) {
        return {};
    }
    name.resize(wcsnlen(name.c_str(), name.size()));
    return name;
}

std::string last_error()
{
    return describe_windows_error(GetLastError());
}

}  // namespace

void check_input_desktop_is_ours()
{
    constexpr const char* locked =
        "屏幕已锁定，或正显示安全桌面（例如用户账户控制的确认窗口），看不到阅卷程序的画面";
    DesktopHandle input(OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS));
    if (input.get() == nullptr) {
        throw PlatformError(std::string(locked) + "。" + last_error());
    }
    const std::wstring input_name = desktop_name(input.get());
    const std::wstring own_name = desktop_name(GetThreadDesktop(GetCurrentThreadId()));
    if (input_name.empty() || own_name.empty()) {
        throw PlatformError("无法确定当前接收输入的桌面。" + last_error());
    }
    if (_wcsicmp(input_name.c_str(), own_name.c_str()) != 0) {
        throw PlatformError(std::string(locked) + "（当前桌面：" + utf16_to_utf8(input_name) + "）。");
    }
}

BgrxFrame GdiScreenCapture::capture(const ScreenRegion& region)
{
    if (region.width <= 0 || region.height <= 0) {
        fail(region, "宽度和高度必须大于 0。");
    }
    const std::vector<ScreenRegion> monitors = monitor_rectangles();
    if (!covered_by_monitors(region, monitors)) {
        // GDI would fill the part beyond the monitors with black, which looks
        // exactly like a blank page.
        fail(region, "该区域不完全在显示器上（虚拟桌面 " + to_string(virtual_desktop()) +
                         "）。显示器可能已断开或改变了排列，请重新框选区域。");
    }
    const std::size_t stride = static_cast<std::size_t>(region.width) * 4;
    if (stride > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / region.height) {
        fail(region, "区域太大。");
    }
    check_input_desktop_is_ours();

    ScreenDc screen;
    if (screen.get() == nullptr) {
        fail(region, "无法取得屏幕的设备上下文。" + last_error());
    }
    MemoryDc memory(screen.get());
    if (memory.get() == nullptr) {
        fail(region, "无法创建内存设备上下文。" + last_error());
    }
    Bitmap bitmap(screen.get(), region.width, region.height);
    if (bitmap.get() == nullptr) {
        fail(region, "无法创建位图。" + last_error());
    }
    Selection selection(memory.get(), bitmap.get());
    if (!selection.ok()) {
        fail(region, "无法把位图选入设备上下文。" + last_error());
    }
    // CAPTUREBLT takes layered (translucent) windows too, as the user sees them.
    if (!BitBlt(memory.get(), 0, 0, region.width, region.height, screen.get(), region.x, region.y,
                SRCCOPY | CAPTUREBLT)) {
        fail(region, "复制屏幕内容失败。" + last_error());
    }
    selection.release();

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = region.width;
    info.bmiHeader.biHeight = -region.height;  // negative: rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    pixels_.resize(stride * static_cast<std::size_t>(region.height));
    const int lines = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(region.height), pixels_.data(),
                                &info, DIB_RGB_COLORS);
    if (lines != region.height) {
        fail(region, "读取位图像素失败。" + last_error());
    }
    return BgrxFrame{region.width, region.height, stride, pixels_.data()};
}

void GdiScreenCapture::fail(const ScreenRegion& region, const std::string& reason)
{
    throw PlatformError("无法截取屏幕区域 " + to_string(region) + "：" + reason);
}

}  // namespace blankwatch
