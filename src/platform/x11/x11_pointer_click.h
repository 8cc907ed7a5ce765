#pragma once

#include <memory>
#include <string>

#include "platform/pointer_click.h"
#include "platform/x11/x11_connection.h"

namespace blankwatch {

// Clicks through XTest on the worker's connection: move, press, a short hold, release.
class X11PointerClick final : public PointerClick {
public:
    // Throws PlatformError when the server has no XTest extension.
    explicit X11PointerClick(std::shared_ptr<X11Connection> connection);

    void click_at(const ScreenPoint& point) override;

private:
    [[noreturn]] void fail(const ScreenPoint& point, const std::string& reason);
    void send(const ScreenPoint& point, const char* step, int status);

    std::shared_ptr<X11Connection> connection_;
};

// Throws PlatformError unless the display offers the XTest extension.
void check_xtest(Display* display);

}  // namespace blankwatch
