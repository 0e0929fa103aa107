/*
 * Checks that a sleep until a steady-clock deadline does not end early, returns true for deadlines
 * already past, and goes on to its deadline when signals interrupt it.
 */
#include "platform/steady_sleep.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>

#include <gtest/gtest.h>

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(SleepUntilSteadyTime, NeverReturnsBeforeTheDeadline) {
    for (const auto delay : {0us, 50us, 2000us}) {
        const steady_clock::time_point deadline = steady_clock::now() + delay;
        EXPECT_TRUE(tavro_platform::SleepUntilSteadyTime(deadline));
        EXPECT_GE(steady_clock::now(), deadline);
    }
}

TEST(SleepUntilSteadyTime, PastDeadlinesReturnAtOnce) {
    EXPECT_TRUE(tavro_platform::SleepUntilSteadyTime(steady_clock::time_point{}));
    EXPECT_TRUE(tavro_platform::SleepUntilSteadyTime(steady_clock::now() - 1s));
}

void IgnoreSignal(int) {}

TEST(SleepUntilSteadyTime, SignalsDoNotCutTheSleepShort) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: the sleep sees EINTR
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);

    std::atomic<bool> done = false;
    const steady_clock::time_point deadline = steady_clock::now() + 30ms;
    bool slept = false;
    std::thread sleeper([&] {
        slept = tavro_platform::SleepUntilSteadyTime(deadline);
        done = true;
    });
    // A signal about every 2 ms interrupts the 30 ms sleep many times. The thread is joined only
    // after the loop, so its handle stays valid for pthread_kill.
    while (!done) {
        pthread_kill(sleeper.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(2ms);
    }
    sleeper.join();
    EXPECT_TRUE(slept);
    EXPECT_GE(steady_clock::now(), deadline);
    // Restored after the join, since the default action of SIGUSR2 would end the process.
    sigaction(SIGUSR2, &previous, nullptr);
}

}  // namespace
