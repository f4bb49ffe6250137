#include "engine/body_batches.h"

#include <cstring>
#include <string_view>
#include <system_error>

#include "engine/guide_scanner.h"
#include "engine/option_set.h"
#include "engine/text_line.h"
#include "system/break_signal.h"
#include "system/dos_files.h"

namespace quirlin {

void ConvertBatch(BodyBatch& batch, sys::File& page) {
    batch.output.clear();
    batch.lineEnds.clear();
    batch.warnings.clear();
    batch.failed = false;
    sys::RedirectMemory(page, batch.output);
    const auto textSoFar = [&] { return batch.output.size() + page.used; };
    struct BatchWarnings final : WarningSink {
        BodyBatch& batch;
        sys::File& page;
        BatchWarnings(BodyBatch& b, sys::File& p) : batch(b), page(p) {}
        void Warn(std::string text) override {
            batch.warnings.emplace_back(batch.output.size() + page.used, std::move(text));
        }
    } warnings(batch, page);
    std::string spill;
    const std::string_view input = batch.input;
    long lineNumber = batch.firstLine;
    for (std::size_t pos = 0; pos < input.size(); ++lineNumber) {
        const void* newline = std::memchr(input.data() + pos, '\n', input.size() - pos);
        const std::size_t end =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - input.data()) + 1 : input.size();
        std::string_view line = input.substr(pos, end - pos);
        pos = end;
        // A command line of the node has no place in the page; "@{" opens text.
        if (!(line[0] == '@' && (line.size() < 2 || line[1] != '{'))) {
            DropLineEndCarriageReturn(spill, line);
            if (!ConvertTextLine(page, line, lineNumber, &warnings)) {
                batch.failed = true;
                batch.lineEnds.push_back(textSoFar());
                break;
            }
            if (options.WORDWRAP)
                sys::FPuts(page, "<br>");
        }
        batch.lineEnds.push_back(textSoFar());
    }
    sys::FlushOutput(page);   // the rest of the text into output; a string takes any length
}

namespace {

// A thread's page buffer only gathers text for its batch's output: it needs room
// for the longest text of a line or two, not a disk write's worth.
constexpr std::size_t kPageBufferBytes = 4 * 1024;

}  // namespace

std::unique_ptr<BodyWorkers> BodyWorkers::Start(unsigned threads) {
    std::unique_ptr<BodyWorkers> workers(new BodyWorkers);
    // Each thread's handle and buffer are made here, once, so that converting
    // allocates next to nothing on the threads.
    for (unsigned k = 0; k < threads; ++k)
        workers->pages_.push_back(sys::OpenMemory(workers->noSink_, -1, kPageBufferBytes));
    // A break is for the pass to notice, on its own thread.
    const sys::SignalsHeldForNewThreads held;
    for (unsigned k = 0; k < threads; ++k) {
        try {
            workers->threads_.emplace_back([w = workers.get(), page = workers->pages_[k].get()] { w->Work(*page); });
        } catch (const std::system_error&) {
            break;   // as many as the system gives
        }
    }
    if (workers->threads_.empty())
        return nullptr;
    return workers;
}

BodyWorkers::~BodyWorkers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workToDo_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

std::unique_ptr<BodyBatch> BodyWorkers::FreshBatch() {
    if (spare_.empty())
        return std::make_unique<BodyBatch>();
    std::unique_ptr<BodyBatch> batch = std::move(spare_.back());
    spare_.pop_back();
    batch->input.clear();
    return batch;
}

void BodyWorkers::Recycle(std::unique_ptr<BodyBatch> batch) { spare_.push_back(std::move(batch)); }

void BodyWorkers::Submit(std::unique_ptr<BodyBatch> batch) {
    // Room for what running text becomes, taken here rather than on a thread. In
    // steps of 4 KiB: a string asked for a little more than it has doubles its
    // room, and a recycled batch keeps what it got.
    constexpr std::size_t kStep = 4096;
    batch->output.reserve((2 * batch->input.size() + kStep - 1) / kStep * kStep);
    batch->lineEnds.reserve((batch->input.size() / 32 + 255) / 256 * 256);
    auto job = std::make_shared<Job>();
    job->batch = std::move(batch);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
        pending_.push_back(std::move(job));
    }
    ++outstanding_;
    workToDo_.notify_one();
}

std::unique_ptr<BodyBatch> BodyWorkers::TakeOldest() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::shared_ptr<Job> job = jobs_.front();
    jobDone_.wait(lock, [&] { return job->done; });
    jobs_.pop_front();
    --outstanding_;
    return std::move(job->batch);
}

void BodyWorkers::Work(sys::File& page) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workToDo_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
        if (stopping_)
            return;
        const std::shared_ptr<Job> job = std::move(pending_.front());
        pending_.pop_front();
        lock.unlock();
        ConvertBatch(*job->batch, page);
        lock.lock();
        job->done = true;
        jobDone_.notify_all();
    }
}

}  // namespace quirlin
