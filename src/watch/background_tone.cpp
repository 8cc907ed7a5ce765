#include "watch/background_tone.h"

#include "platform/process.h"

#include <exception>
#include <utility>

namespace blankwatch {

BackgroundTone::BackgroundTone(std::unique_ptr<TonePlayer> player, std::function<void(const std::string&)> on_failure)
    : player_(std::move(player)), on_failure_(std::move(on_failure)), thread_([this] { run(); })
{
}

BackgroundTone::~BackgroundTone()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void BackgroundTone::start(int frequency_hz, int duration_ms)
{
    {
        std::lock_guard lock(mutex_);
        if (requested_ || playing_) {
            return;
        }
        requested_ = true;
        frequency_hz_ = frequency_hz;
        duration_ms_ = duration_ms;
    }
    wake_.notify_all();
}

void BackgroundTone::run()
{
    bool reported = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || quit_; });
        if (!requested_) {
            return;
        }
        requested_ = false;
        playing_ = true;
        const int frequency_hz = frequency_hz_;
        const int duration_ms = duration_ms_;
        lock.unlock();
        std::string failure;
        try {
            player_->play(frequency_hz, duration_ms);
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "无法播放提示音：未知错误。";
        }
        if (!failure.empty() && !reported) {
            reported = true;
            on_failure_(failure);
        }
        // What the sound system set up for the tone is freed by now; without
        // this the C library keeps it for the rest of the run.
        return_freed_memory();
        lock.lock();
        playing_ = false;
    }
}

}  // namespace blankwatch
