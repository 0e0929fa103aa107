/*
 * Checks the lowering of a thread's priority on short-lived threads, each recording its own nice
 * value before it ends, so the test thread keeps its priority and can compare afterwards.
 */
#include "platform/background_thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// On Linux a nice value belongs to a thread, so the thread id is passed rather than the process
// id.
int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(BackgroundThreadPriority, LowersOnlyTheCallingThreadAndNeverRaisesIt) {
    const int callerNice = OwnNice();
    int lowered = 0;
    int keptLower = 0;
    bool firstOk = false;
    bool secondOk = false;
    // Starts non-empty so that success is seen to clear it.
    std::string error = "stale";
    std::thread([&] {
        firstOk = tavro_platform::LowerCurrentThreadPriority(&error);
        lowered = OwnNice();
    }).join();
    std::thread([&] {
        // A thread already further back stays where it is.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 15);
        secondOk = tavro_platform::LowerCurrentThreadPriority(nullptr);
        keptLower = OwnNice();
    }).join();
    EXPECT_TRUE(firstOk);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(lowered, std::max(callerNice, tavro_platform::kBackgroundThreadNice));
    EXPECT_TRUE(secondOk);
    // A caller already above 15 may be unable to go back down to it, hence the maximum.
    EXPECT_EQ(keptLower, std::max(callerNice, 15));
    EXPECT_EQ(OwnNice(), callerNice);
}

}  // namespace
