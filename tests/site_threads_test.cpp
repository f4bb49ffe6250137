// The pools of a collection run: every item once, and a failure on any thread,
// or a thread that could not be started, thrown on the calling thread once every
// thread has ended (never a thread left running, which would end the process).

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <system_error>
#include <vector>

#include "site/site_threads.h"

namespace quirlin::site {
namespace {

TEST(SiteThreadsTest, EveryItemIsWorkedOnceOnAnyNumberOfThreads) {
    for (std::size_t threads : {0u, 1u, 2u, 8u, 200u}) {
        std::vector<std::atomic<int>> done(100);
        OnThreads(done.size(), threads, [&](std::size_t k) { ++done[k]; });
        for (std::size_t k = 0; k < done.size(); ++k)
            EXPECT_EQ(done[k].load(), 1) << threads << " threads, item " << k;
    }
}

TEST(SiteThreadsTest, WhatAThreadThrowsIsThrownOnTheCallingOne) {
    for (std::size_t threads : {1u, 4u}) {
        std::atomic<int> after{0};
        EXPECT_THROW(OnThreads(1000, threads,
                               [&](std::size_t k) {
                                   if (k == 3)
                                       throw std::bad_alloc();
                                   ++after;
                               }),
                     std::bad_alloc)
            << threads;
        EXPECT_LT(after.load(), 1000) << threads;
    }
}

TEST(SiteThreadsTest, ThreadThatCannotStartIsThrownWhenTheOthersHaveEnded) {
    int started = 0;
    std::atomic<int> running{0}, worked{0};
    EXPECT_THROW(OnThreads(
                     1000, 4,
                     [&](std::size_t) {
                         ++running;
                         ++worked;
                         --running;
                     },
                     [&] {
                         if (++started == 2)
                             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                     }),
                 std::system_error);
    EXPECT_EQ(running.load(), 0);
    EXPECT_LE(worked.load(), 1000);
}


TEST(SiteThreadsTest, ThreadsForGivesEachThreadItsShare) {
    EXPECT_EQ(ThreadsFor(0, 8, 16), 1u);
    EXPECT_EQ(ThreadsFor(16, 8, 16), 1u);
    EXPECT_EQ(ThreadsFor(17, 8, 16), 2u);
    EXPECT_EQ(ThreadsFor(1000, 8, 16), 8u);
    EXPECT_EQ(ThreadsFor(1000, 0, 1), 1u);
    EXPECT_EQ(ThreadsFor(3, 8, 1), 3u);
}

}  // namespace
}  // namespace quirlin::site
