#pragma once

#include <memory>

#include "platform/window_stack.h"
#include "platform/x11/x11_connection.h"

namespace blankwatch {

// The stacking order is the root window's children as the server keeps them,
// bottom to top: window manager frames and windows that bypass the manager
// alike. A frame stands for the application window inside it (the one with
// WM_STATE), which is what survives restacking and is what gets noted.
class X11WindowStack final : public WindowStack {
public:
    explicit X11WindowStack(std::shared_ptr<X11Connection> connection);

    WindowPlace window_at(const ScreenPoint& point, std::span<const OwnWindow> ours) override;
    Covering covering(const WindowPlace& noted, const ScreenRegion& area, std::span<const OwnWindow> ours) override;

private:
    std::shared_ptr<X11Connection> connection_;
};

}  // namespace blankwatch
