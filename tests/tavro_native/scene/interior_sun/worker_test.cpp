/*
 * Pins how many workers are chosen for given hardware threads and jobs, and that WorkerThreads
 * joins what it has started when a later start fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "tavro_native/scene/interior_sun/worker_count.h"
#include "tavro_native/scene/interior_sun/worker_threads.h"

namespace {

using namespace TavroNativeGame::InteriorSun;

TEST(InteriorSunWorkers, CountFollowsHardwareThreadsAndJobs) {
    struct Case {
        std::size_t hardware, jobs, workers;
    };
    // The expected count is half the hardware threads, rounded down, at most 6, at most the number
    // of jobs and at least 1. So 13 threads give 6, and 64 threads with 2 jobs give 2.
    const Case cases[] = {{0, 10, 1}, {1, 10, 1},  {2, 10, 1},  {3, 10, 1},  {4, 10, 2}, {5, 10, 2},
                          {6, 10, 3}, {12, 10, 6}, {13, 10, 6}, {64, 10, 6}, {64, 2, 2}, {64, 0, 1}, {1, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(InteriorSunWorkerCount(c.hardware, c.jobs), c.workers) << c.hardware << " " << c.jobs;
}

TEST(InteriorSunWorkers, AThreadThatCannotStartJoinsTheOthersAndFails) {
    std::atomic<int> ran{0};
    int starts = 0;
    const WorkerThreads::Starter flaky = [&](const std::function<void()>& work) {
        // Two real threads are running when the third start throws.
        if (++starts == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(work);
    };
    try {
        WorkerThreads threads(5, [&] { ++ran; }, flaky);
        FAIL() << "the third start should fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot start interior-sun worker");
    }
    // Both started threads finished before the failure came out (else std::terminate ended the test).
    EXPECT_EQ(ran.load(), 2);

    WorkerThreads all(4, [&] { ++ran; });
    // Join has to come before the load: the 4 new runs plus the earlier 2 make 6.
    all.Join();
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(all.Started(), 4u);
}

}  // namespace
