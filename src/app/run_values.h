#pragma once

#include <mutex>

#include "platform/screen_types.h"

namespace blankwatch {

// A value the UI thread replaces while a worker reads it: always copied whole
// under the lock, so a reader never sees half of one update and half of another.
template <typename T>
class Guarded {
public:
    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(const T& value)
    {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The run-wide values, written only on the UI thread.
inline Guarded<ScreenRegion> SCREEN_REGION;
inline Guarded<ScreenPoint> ZERO_SCORE_POSITION;
// Fixed at start-up, before any worker exists; never changed afterwards.
inline double BLANK_THRESHOLD = 0.0;
inline double CHECK_INTERVAL = 0.0;

}  // namespace blankwatch
