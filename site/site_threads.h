#pragma once
// Work spread over threads in a collection run: every pool of the run (the
// search for guides, the state, the conversions, the texts, the search index)
// is started and ended here, so a failure on any thread ends in words.

#include <cstddef>
#include <functional>

namespace quirlin::site {

/// Runs work(k) for every k below `count`, on up to `threads` threads (the
/// calling one among them) that each take the next k when they are free; on
/// the calling thread alone, in order, for one thread or one item. What work
/// throws (no memory) ends the others at their next item and is thrown again on
/// the calling thread once every thread has ended, as is a thread that could not
/// be started. `starting`, when set, is called before each thread is started;
/// what it throws is taken for a thread that could not be started (for tests).
void OnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
               const std::function<void()>& starting = {});

/// The threads worth starting for `count` items of which each thread should
/// have at least `least`, with at most `threads` (at least one).
inline std::size_t ThreadsFor(std::size_t count, int threads, std::size_t least) {
    const std::size_t wanted = (count + least - 1) / least;
    const std::size_t most = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    return wanted < most ? (wanted > 0 ? wanted : 1) : most;
}

}  // namespace quirlin::site
