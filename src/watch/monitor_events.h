#pragma once

#include <string>

#include "watch/gray_frame.h"

namespace blankwatch {

// What the worker tells the window, without waiting for it.
class MonitorEvents {
public:
    virtual ~MonitorEvents() = default;
    // A zero was delivered; `judged` is the frame that was judged and clicked.
    virtual void counted(int blank_count, const GrayFrame& judged) = 0;
    // Something that weakens the watch without ending it, in Chinese.
    virtual void notice(const std::string& text) = 0;
    // Why blank pages are held back right now, in Chinese; empty once the cause
    // has cleared. Sent only when it changes.
    virtual void status(const std::string& /*text*/) {}
};

}  // namespace blankwatch
