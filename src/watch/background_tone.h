#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tone.h"

namespace blankwatch {

// Plays tones on a thread of its own, so a blocking player (ALSA drain, Beep)
// never delays the click it announces.
class BackgroundTone {
public:
    // `on_failure` runs on the tone thread, once: for the first tone that fails.
    BackgroundTone(std::unique_ptr<TonePlayer> player, std::function<void(const std::string&)> on_failure);
    // Lets a tone in progress finish, then ends the thread.
    ~BackgroundTone();
    BackgroundTone(const BackgroundTone&) = delete;
    BackgroundTone& operator=(const BackgroundTone&) = delete;

    // Returns at once. While a tone still plays, another request is dropped:
    // two announcements at once would only sound as one.
    void start(int frequency_hz, int duration_ms);

private:
    void run();

    std::unique_ptr<TonePlayer> player_;
    std::function<void(const std::string&)> on_failure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool playing_ = false;
    bool quit_ = false;
    int frequency_hz_ = 0;
    int duration_ms_ = 0;
    std::thread thread_;
};

}  // namespace blankwatch
