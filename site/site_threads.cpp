/*
 * Shares a counted loop among threads that draw their next index from one atomic counter, so a
 * slow item holds up only its own thread. Setting the counter to `count` stops the rest, as each
 * worker ends when it draws an index that high. The first exception is kept under a lock and
 * thrown again after the joins.
 */
#include "site/site_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quirlin::site {

void OnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
               const std::function<void()>& starting) {
    threads = std::min(threads, count);
    // A count of 0 also comes here, and runs nothing.
    if (threads <= 1) {
        for (std::size_t k = 0; k < count; ++k)
            work(k);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto worker = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1)) < count;)
                work(k);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = count;
        }
    };
    // A thread left joinable when the pool goes would end the process: the
    // threads started are joined whatever happens.
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads - 1);
        // Counts from 1 because the calling thread works too: 4 threads mean 3 started.
        for (std::size_t t = 1; t < threads; ++t) {
            if (starting)
                starting();
            pool.emplace_back(worker);
        }
    } catch (...) {
        next = count;
        for (std::thread& thread : pool)
            thread.join();
        throw;
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace quirlin::site
