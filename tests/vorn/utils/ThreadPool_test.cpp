/*
 * Checks the thread pool's ordering, result passing, pausing and destruction through the futures
 * that Submit returns. Tests that depend on what is queued use a pool with one worker and park
 * that worker first, so later tasks pile up in a known state until the test sets the release
 * promise. The blocker is declared before the pool, so the pool is destroyed while the promises
 * its task uses still exist.
 */
#include "vorn/utils/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "tavro_test/machine_wait.h"

namespace {

using namespace std::chrono_literals;

// Holds the pool's only worker until released.
struct Blocker {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    // Waits until the worker is inside the task, since work submitted earlier than that could
    // start before the rest is queued. Call it once per Blocker: a second set_value or get_future
    // on the same promise throws std::future_error.
    std::future<void> Occupy(Vorn::ThreadPool& pool) {
        auto future = pool.Submit([this] {
            started.set_value();
            released.wait();
        });
        EXPECT_EQ(started.get_future().wait_for(tavro_test::MachineBound(20s)), std::future_status::ready);
        return future;
    }
};

TEST(ThreadPoolTest, RunsHighestPriorityFirst) {
    Blocker blocker;  // outlives the pool, whose worker still reads it
    Vorn::ThreadPool pool(1);
    auto held = blocker.Occupy(pool);
    std::string order;
    std::mutex mutex;
    std::vector<std::future<void>> futures;
    // Equal priorities run in submission order: b and e share 32767 and b was queued first, then
    // come d (3), a (1) and c (-5), which gives "bedac".
    for (const auto& [name, priority] : std::vector<std::pair<char, int16_t>>{
             {'a', 1}, {'b', 32767}, {'c', -5}, {'d', 3}, {'e', 32767}}) {
        futures.push_back(pool.Submit(
            [&, name = name] {
                std::lock_guard lock(mutex);
                order += name;
            },
            priority));
    }
    blocker.release.set_value();
    for (auto& future : futures) ASSERT_EQ(future.wait_for(tavro_test::MachineBound(20s)), std::future_status::ready);
    EXPECT_EQ(order, "bedac");
}

TEST(ThreadPoolTest, FuturesCarryResultsAndExceptions) {
    Vorn::ThreadPool pool(2);
    EXPECT_EQ(pool.Submit([] { return 42; }).get(), 42);
    auto failing = pool.Submit([]() -> int { throw std::runtime_error("task failed"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_EQ(pool.GetThreadCount(), 2u);
}

TEST(ThreadPoolTest, PausedPoolStartsNothingUntilResumed) {
    Vorn::ThreadPool pool(2);
    pool.Pause();
    EXPECT_TRUE(pool.IsPaused());
    auto future = pool.Submit([] { return 1; });
    EXPECT_EQ(future.wait_for(50ms), std::future_status::timeout);
    pool.Unpause();
    ASSERT_EQ(future.wait_for(tavro_test::MachineBound(20s)), std::future_status::ready);
    EXPECT_EQ(future.get(), 1);
}

TEST(ThreadPoolTest, DestructionRunsTheQueueUnlessPaused) {
    std::atomic<int> ran{0};
    std::vector<std::future<void>> futures;
    {
        Blocker blocker;
        Vorn::ThreadPool pool(1);
        auto held = blocker.Occupy(pool);
        for (int i = 0; i < 5; ++i) futures.push_back(pool.Submit([&] { ++ran; }));
        // The worker must be let go before the brace, because the pool's destructor has to get
        // through the blocking task and the five queued behind it.
        blocker.release.set_value();
    }
    EXPECT_EQ(ran.load(), 5);

    std::future<int> dropped;
    {
        Blocker blocker;
        Vorn::ThreadPool pool(1);
        auto held = blocker.Occupy(pool);
        pool.Pause();
        dropped = pool.Submit([] { return 7; });
        blocker.release.set_value();
    }
    try {
        // The dropped task's promise dies without a value, so get() throws broken_promise instead
        // of returning 7.
        dropped.get();
        FAIL() << "a task dropped by a paused pool must not run";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

}  // namespace
