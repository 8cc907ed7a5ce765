// What the screen's pixels come back as is in the shared capture suite; here
// what only GDI has: its objects, and the desktop that takes input.
#include <gtest/gtest.h>

#include "platform/platform_error.h"
#include "platform/session.h"
#include "platform/win/gdi_screen_capture.h"
#include "platform/win/windows_include.h"

namespace blankwatch {
namespace {

class GdiCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepare_process_for_desktop(); }

    GdiScreenCapture capture;
};

TEST_F(GdiCaptureTest, NoGdiObjectIsLeftBehindOnAnyPath)
{
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (before == 0) {
        GTEST_SKIP() << "this system doesn't count GDI objects per process";
    }
    for (int i = 0; i < 200; ++i) {
        capture.capture({0, 0, 64 + i, 48});
        EXPECT_THROW(capture.capture({-5000, 0, 10, 10}), PlatformError);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

TEST_F(GdiCaptureTest, InputDesktopOfAnOrdinarySessionIsOurs)
{
    EXPECT_NO_THROW(check_input_desktop_is_ours());
}

}  // namespace
}  // namespace blankwatch
