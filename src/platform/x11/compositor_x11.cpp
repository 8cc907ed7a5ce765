#include <memory>
#include <string>

#include <X11/Xlib.h>

#include "platform/compositor.h"

namespace blankwatch {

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

}  // namespace blankwatch
