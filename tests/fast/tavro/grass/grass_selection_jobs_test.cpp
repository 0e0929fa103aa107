// The selection job runner and its time accounting. The stage profile's switch is read once per
// process, so every case that depends on it runs in a freshly started process of this program.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_selection_jobs.h"

namespace {

using namespace Fast::Tavro;
using namespace std::chrono_literals;

// Checks how a batch of jobs is spread over a thread pool, which exception comes out of it, and
// how job times reach three running counters. The cases in this process use a Counters value
// filled with 7, 1.5 and 0.5, so that an unwanted write shows. The timing checks are plain
// functions that return 0 or the number of a failed check; RunInProcess sets the profile variable
// in a child process, runs one of them there and passes its result on as the exit status.
struct Counters {
    std::uint64_t jobs = 7;
    double jobMs = 1.5;
    double maxJobMs = 0.5;
    bool Unchanged() const { return jobs == 7 && jobMs == 1.5 && maxJobMs == 0.5; }
};

// The threadsafe style starts the test program anew for the child, so a switch this process has
// already read is read again there. setenv has to come before checks(), because the first use of
// the profile fixes its value for the rest of that process.
void RunInProcess(const char* profile, int (*checks)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_GRASS_PROFILE", profile, 1);
            std::exit(checks());
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GrassSelectionJobs, EveryIndexRunsOnceAndASingleJobStaysOnTheCallingThread) {
    Vorn::ThreadPool pool(3);
    Counters c;
    RunGrassJobs(pool, 0, [](std::uint64_t) { ADD_FAILURE() << "no job for a count of 0"; }, c.jobs, c.jobMs,
                 c.maxJobMs);

    std::thread::id ranOn;
    std::uint64_t ranIndex = 9;
    RunGrassJobs(
        pool, 1,
        [&](std::uint64_t i) {
            ranIndex = i;
            ranOn = std::this_thread::get_id();
        },
        c.jobs, c.jobMs, c.maxJobMs);
    EXPECT_EQ(ranIndex, 0u);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // With three workers these counts cover fewer jobs than workers, as many, and more, where
    // tasks have to queue.
    for (const std::uint64_t count : {2u, 3u, 17u}) {
        std::vector<std::atomic<int>> runs(count);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        RunGrassJobs(
            pool, count,
            [&](std::uint64_t i) {
                ++runs[i];
                // The counts are atomic, but the set is shared by the worker threads and needs the
                // lock.
                const std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            },
            c.jobs, c.jobMs, c.maxJobMs);
        for (std::uint64_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << count << " " << i;
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "several jobs go to the pool";
    }
}

TEST(GrassSelectionJobs, AThrowingJobLeavesOnlyAfterEverySubmittedJobEnded) {
    // Fewer workers than jobs, so some tasks are still queued when job 0 throws.
    Vorn::ThreadPool pool(2);
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> ended{0};
        std::atomic<int> started{0};
        Counters c;
        std::string message;
        try {
            RunGrassJobs(
                pool, 6,
                [&](std::uint64_t i) {
                    ++started;
                    if (i == 0) throw std::runtime_error("job 0 failed");
                    // Five sleeping jobs on two workers take about 90 ms, while job 0 fails at
                    // once. A runner that rethrew without waiting would return with ended below 5
                    // and leave jobs writing to locals that are gone.
                    std::this_thread::sleep_for(30ms);
                    ++ended;
                },
                c.jobs, c.jobMs, c.maxJobMs);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "job 0 failed");
        EXPECT_EQ(started.load(), 6);
        EXPECT_EQ(ended.load(), 5) << "returned while jobs still ran";
        EXPECT_TRUE(c.Unchanged());
    }
}

TEST(GrassSelectionJobs, TheLowestThrowingIndexIsRaisedAndTheOthersStillRun) {
    Vorn::ThreadPool pool(4);
    std::atomic<int> ran{0};
    Counters c;
    try {
        RunGrassJobs(
            pool, 8,
            [&](std::uint64_t i) {
                ++ran;
                // Two exception types let the catch below tell the lowest index from the first
                // failure in time: job 6 throws at once, job 3 some 20 ms later, and job 3 must
                // win.
                if (i == 6) throw std::runtime_error("six");
                if (i == 3) {
                    std::this_thread::sleep_for(20ms);  // fails after job 6
                    throw std::logic_error("three");
                }
            },
            c.jobs, c.jobMs, c.maxJobMs);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "three");
    }
    EXPECT_EQ(ran.load(), 8);
    // The pool is usable afterwards.
    std::atomic<int> again{0};
    RunGrassJobs(pool, 4, [&](std::uint64_t) { ++again; }, c.jobs, c.jobMs, c.maxJobMs);
    EXPECT_EQ(again.load(), 4);
}

TEST(GrassSelectionJobs, ASingleJobsExceptionPassesStraightThrough) {
    Vorn::ThreadPool pool(1);
    Counters c;
    EXPECT_THROW(RunGrassJobs(pool, 1, [](std::uint64_t) { throw std::out_of_range("x"); }, c.jobs, c.jobMs,
                              c.maxJobMs),
                 std::out_of_range);
    EXPECT_TRUE(c.Unchanged());
}

// Exit codes name the first check that failed.
int ProfiledChecks() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        std::uint64_t jobs = 1;
        double ms = 1.0, maxMs = 1.0;
        const GrassJobTiming timings[] = {{2.5}, {4.0}};
        AddGrassJobTimings(jobs, ms, maxMs, timings, 2);
        // The counters accumulate: 1 + 2 jobs give 3, and 1 + 2.5 + 4 gives 7.5 ms. The maximum
        // adds up the slowest job of each batch, so 1 + 4 gives 5, not 4.
        if (jobs != 3 || ms != 7.5 || maxMs != 5.0) return 1;
        AddGrassJobTimings(jobs, ms, maxMs, nullptr, 0);
        if (jobs != 3 || ms != 7.5 || maxMs != 5.0) return 2;
        // Negative times are summed as they are, 7.5 - 1 - 2 = 4.5, but the slowest of a batch
        // does not fall below 0, so the maximum stays at 5.
        const GrassJobTiming negative[] = {{-1.0}, {-2.0}};
        AddGrassJobTimings(jobs, ms, maxMs, negative, 2);
        if (jobs != 5 || ms != 4.5 || maxMs != 5.0) return 3;
        const GrassJobTiming unmeasured[] = {{nan}, {1.0}};
        AddGrassJobTimings(jobs, ms, maxMs, unmeasured, 2);
        // A NaN time still counts as a job, 5 + 2 = 7, and must not spoil the maximum, which grows
        // by the measured 1 to 6. The sum is left unchecked.
        if (jobs != 7 || maxMs != 6.0) return 4;
    }
    Vorn::ThreadPool pool(3);
    {
        std::uint64_t jobs = 0;
        double ms = 0.0, maxMs = 0.0;
        RunGrassJobs(pool, 0, [](std::uint64_t) {}, jobs, ms, maxMs);
        if (jobs != 0 || ms != 0.0 || maxMs != 0.0) return 5;
        RunGrassJobs(pool, 1, [](std::uint64_t) { std::this_thread::sleep_for(10ms); }, jobs, ms, maxMs);
        // One job is both the sum and the slowest, so the two must be exactly equal; sleep_for
        // waits at least the 10 ms asked for.
        if (jobs != 1 || ms < 10.0 || maxMs != ms) return 6;
    }
    {
        // Jobs of 10, 20 and 40 ms: the sum grows by at least 70, the maximum by the slowest only.
        std::uint64_t jobs = 0;
        double ms = 0.0, maxMs = 0.0;
        RunGrassJobs(
            pool, 3, [](std::uint64_t i) { std::this_thread::sleep_for(10ms * (1 << i)); }, jobs, ms, maxMs);
        if (jobs != 3 || ms < 70.0) return 7;
        // The other two jobs sleep at least 30 ms together, so the slowest must lie that far under
        // the sum; 1e-6 allows for rounding.
        if (maxMs < 40.0 || maxMs > ms - 30.0 + 1e-6) return 8;
    }
    return 0;
}

// With the profile off no clock decides anything and the counters stay as they were.
int UnprofiledChecks() {
    std::uint64_t jobs = 7;
    double ms = 1.5, maxMs = 0.5;
    const GrassJobTiming timings[] = {{2.5}, {4.0}};
    AddGrassJobTimings(jobs, ms, maxMs, timings, 2);
    if (jobs != 7 || ms != 1.5 || maxMs != 0.5) return 1;
    Vorn::ThreadPool pool(2);
    // Covers the empty batch, the single job on the calling thread and the pool.
    for (const std::uint64_t count : {0u, 1u, 4u}) {
        std::atomic<std::uint64_t> ran{0};
        RunGrassJobs(
            pool, count,
            [&](std::uint64_t) {
                std::this_thread::sleep_for(2ms);
                ++ran;
            },
            jobs, ms, maxMs);
        if (ran.load() != count) return 2;
        if (jobs != 7 || ms != 1.5 || maxMs != 0.5) return 3;
    }
    return 0;
}

TEST(GrassSelectionJobs, JobCountsAndRangesOfEqualWeight) {
    struct Count {
        std::uint64_t items, minimum;
        std::size_t workers, jobs;
    };
    // One worker gets one job; else up to three per worker, each with at least the minimum.
    for (const Count& c : {Count{100000, 512, 1, 1}, Count{100000, 512, 6, 18}, Count{9409, 512, 6, 18},
                           Count{5000, 512, 6, 9}, Count{100, 512, 6, 1}, Count{0, 0, 6, 1}}) {
        // Worked through for six workers: 9409 / 512 gives 18, which just meets the cap of 3 x 6;
        // 5000 / 512 gives 9; 100 / 512 gives 0 and is raised to one job.
        EXPECT_EQ(GrassJobCount(c.items, c.minimum, c.workers), c.jobs) << c.items << " on " << c.workers;
    }
    struct Case {
        const char* name;
        std::vector<std::uint64_t> weights;
        std::size_t jobs;
        std::vector<std::size_t> bounds;
    };
    // Job j takes the items from bounds[j] up to bounds[j + 1]. A bound falls where the running
    // weight first reaches its share: the heavy tail weighs 60, and 30 is reached with item 6,
    // which gives 7. Two items for four jobs have shares at 0.5, 1 and 1.5, hence 1, 1, 2 and two
    // empty jobs.
    const Case cases[] = {
        {"equal", {3, 3, 3, 3, 3, 3}, 3, {0, 2, 4, 6}},
        {"one heavy item alone", {100, 0, 0, 0, 0, 0, 0, 0}, 2, {0, 1, 8}},
        {"heavy tail", {0, 0, 0, 0, 0, 0, 30, 30}, 2, {0, 7, 8}},
        {"more jobs than items", {1, 1}, 4, {0, 1, 1, 2, 2}},
        {"nothing", {}, 3, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The leftover 99 must be gone afterwards: the output is replaced, not appended to.
        std::vector<std::size_t> bounds{99};
        BalanceGrassJobRanges(c.weights.size(), c.jobs, [&](std::size_t i) { return c.weights[i]; }, bounds);
        EXPECT_EQ(bounds, c.bounds) << c.name;
    }
}

TEST(GrassSelectionJobsProcess, WithTheProfileOnTimesAndCountsAreAdded) { RunInProcess("1", ProfiledChecks); }

TEST(GrassSelectionJobsProcess, WithTheProfileOffNothingIsRecorded) { RunInProcess("0", UnprofiledChecks); }

}  // namespace
