#include "calibrate/page_batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <QThread>
#include <opencv2/core/utility.hpp>

namespace blankwatch {

int default_page_threads() { return std::max(1, QThread::idealThreadCount()); }

void for_each_page(std::size_t count, int threads, const std::function<void(std::size_t)>& job)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr first_failure;
    std::mutex failure_lock;
    const auto work = [&] {
        for (std::size_t i = next++; i < count && !stop.load(); i = next++) {
            try {
                job(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failure_lock);
                if (!first_failure) {
                    first_failure = std::current_exception();
                }
                stop.store(true);
            }
        }
    };
    const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), count);
    // The pages keep the processors busy; OpenCV's own threads would only wait
    // for work beside them, spinning.
    const int opencv_threads = cv::getNumThreads();
    if (helpers > 1) {
        cv::setNumThreads(1);
    }
    struct RestoreOpenCv {
        int threads;
        ~RestoreOpenCv() { cv::setNumThreads(threads); }
    } restore{opencv_threads};
    std::vector<std::thread> running;
    for (std::size_t t = 1; t < helpers; ++t) {
        try {
            running.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: the ones running share the pages
        }
    }
    work();  // this thread takes its share too
    for (std::thread& thread : running) {
        thread.join();
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}

}  // namespace blankwatch
