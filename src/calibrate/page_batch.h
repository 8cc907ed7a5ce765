#pragma once

#include <cstddef>
#include <functional>

namespace blankwatch {

// The pages read at once unless told: as many as the processors this process may use.
int default_page_threads();

// Runs job(0) to job(count - 1), each once, on up to `threads` threads at once
// (one when fewer are asked for); job must be safe to run on several threads.
// The first exception a job lets out is thrown again here, after every thread
// has stopped; the jobs not yet begun are then left undone.
void for_each_page(std::size_t count, int threads, const std::function<void(std::size_t)>& job);

}  // namespace blankwatch
