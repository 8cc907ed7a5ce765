#pragma once

#include <memory>
#include <string>

#include "platform/pointer_click.h"
#include "platform/x11/x11_connection.h"

namespace blankwatch {

// Pointer input through XTest on the worker's connection: a click is a move,
// a press and a release sent to the server in one batch. The pointer is read with XQueryPointer
// on the same connection, so a read after a click sees that click's point. A click
// returns once the server has let its release go, at most a second later; the
// pointer is not moved while the primary button is down.
class X11PointerClick final : public PointerClick {
public:
    // Throws PlatformError when the server has no XTest extension.
    explicit X11PointerClick(std::shared_ptr<X11Connection> connection);

    bool click_at(const ScreenPoint& point) override;
    ScreenPoint pointer_position() override;
    void move_pointer(const ScreenPoint& point) override;

private:
    // Throws unless the point lies on a monitor, with `failed` ahead of the reason.
    void check_on_a_monitor(const ScreenPoint& point, const std::string& failed);
    void send(const std::string& failed, const char* step, int status);
    bool primary_button_down();

    std::shared_ptr<X11Connection> connection_;
};

// Throws PlatformError unless the display offers the XTest extension.
void check_xtest(Display* display);

}  // namespace blankwatch
