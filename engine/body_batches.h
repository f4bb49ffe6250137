#pragma once
// Long node bodies: their lines are converted on worker threads, a batch of whole
// lines at a time, while the pass reads on and writes finished batches to the
// page in document order. A batch's page text is what converting its lines one
// by one would write, so the page does not depend on the way it was made.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system/dos_files.h"

namespace quirlin {

struct BodyBatch {
    // In: whole lines of a body as read, their line feeds and carriage returns
    // kept (the last line of a file may lack its line feed), and the number of
    // the first. Command lines of the node among them are passed over.
    std::string input;
    long firstLine = 0;

    // Out: the page text of the lines and where each line's text ends in it;
    // the warnings of the lines, each with the length the text had when it was
    // given; and whether the last line in lineEnds could not be converted (the
    // conversion stops there, its text as far as it got).
    std::string output;
    std::vector<std::size_t> lineEnds;
    std::vector<std::pair<std::size_t, std::string>> warnings;
    bool failed = false;
};

/// Converts the lines of the batch as the page writer converts body lines, through
/// `page`, an in-memory handle that is pointed at the batch's output.
void ConvertBatch(BodyBatch& batch, sys::File& page);

/// Worker threads that convert batches; finished batches are handed back in the
/// order they were given.
class BodyWorkers {
public:
    /// Null when not one thread can be started.
    static std::unique_ptr<BodyWorkers> Start(unsigned threads);

    /// Stops the threads; batches still out are dropped.
    ~BodyWorkers();

    BodyWorkers(const BodyWorkers&) = delete;
    BodyWorkers& operator=(const BodyWorkers&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(threads_.size()); }

    /// An empty batch, one handed back earlier where there is one.
    std::unique_ptr<BodyBatch> FreshBatch();
    void Recycle(std::unique_ptr<BodyBatch> batch);

    void Submit(std::unique_ptr<BodyBatch> batch);
    std::size_t Outstanding() const { return outstanding_; }

    /// The oldest batch given and not yet handed back, once it is converted.
    std::unique_ptr<BodyBatch> TakeOldest();

private:
    struct Job {
        std::unique_ptr<BodyBatch> batch;
        bool done = false;
    };

    BodyWorkers() = default;
    void Work(sys::File& page);

    std::mutex mutex_;
    std::condition_variable workToDo_, jobDone_;
    std::deque<std::shared_ptr<Job>> jobs_;      // given and not handed back, in order
    std::deque<std::shared_ptr<Job>> pending_;   // given and not yet begun
    std::size_t outstanding_ = 0;             // touched by the giving thread only
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::vector<sys::FileHandle> pages_;   // one for each thread, made here
    std::string noSink_;
    std::vector<std::unique_ptr<BodyBatch>> spare_;
};

}  // namespace quirlin
