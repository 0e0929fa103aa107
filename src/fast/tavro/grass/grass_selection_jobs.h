#pragma once

// Indexed jobs of the grass selection on the pass's worker pool, and the accounting of their wall
// times. Each job writes only what is reserved for its index; the caller resumes only after every
// job has ended, also when one of them throws, so nothing a job still uses goes away under it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_stage_profile.h"
#include "vorn/utils/ThreadPool.h"

namespace Fast::Tavro {

// Wall time of one job.
struct GrassJobTiming {
    double milliseconds = 0.0;
};

// With the stage profile on: `jobMs` grows by the sum of the timings, `maxJobMs` by the largest
// (0 for none or only negative ones) and `jobs` by `count`. With it off nothing changes.
void AddGrassJobTimings(std::uint64_t& jobs, double& jobMs, double& maxJobMs, const GrassJobTiming* timings,
                        std::uint64_t count);

namespace GrassJobDetail {

inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename Job>
void TimedRun(Job& job, std::uint64_t index, GrassJobTiming& timing, bool profiling) {
    if (!profiling) {
        job(index);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    job(index);
    timing.milliseconds = MillisecondsSince(start);
}

}  // namespace GrassJobDetail

// Jobs for `items` on `workers` threads with at least `minimum` items each: a few per worker, so
// a job that runs long or a thread that starts late leaves the others something to take. One
// worker gets one job.
inline std::size_t GrassJobCount(std::uint64_t items, std::uint64_t minimum, std::size_t workers) {
    constexpr std::uint64_t kJobsPerWorker = 3;
    if (workers < 2) return 1;
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(items / std::max<std::uint64_t>(minimum, 1),
                                                           std::uint64_t{workers} * kJobsPerWorker)));
}

// Cuts [0, count) into `jobs` consecutive ranges of about equal cost, item i costing weight(i) + 1:
// range i is [bounds[i], bounds[i + 1]).
template <typename Weight>
void BalanceGrassJobRanges(std::size_t count, std::size_t jobs, Weight&& weight, std::vector<std::size_t>& bounds) {
    std::vector<std::uint64_t> prefix(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + weight(i) + 1;
    bounds.assign(jobs + 1, count);
    bounds[0] = 0;
    const std::uint64_t total = prefix[count];
    for (std::size_t j = 1; j < jobs; ++j) {
        const std::uint64_t target = total / jobs * j + total % jobs * j / jobs;
        bounds[j] = static_cast<std::size_t>(std::lower_bound(prefix.begin(), prefix.end(), target) - prefix.begin());
        bounds[j] = std::clamp(bounds[j], bounds[j - 1], count);
    }
}

// Runs job(0) .. job(count - 1) and returns when all have ended; one job runs on the calling thread,
// more go to `pool` at priority 0. A job's exception is raised again here (the lowest index first),
// but only after every task already submitted has finished. With the stage profile on, the jobs'
// times go to the three counters as AddGrassJobTimings adds them; they are written on this thread.
// Must not be called from one of the pool's own workers.
template <typename Job>
void RunGrassJobs(Vorn::ThreadPool& pool, std::uint64_t count, Job&& job, std::uint64_t& jobs, double& jobMs,
                  double& maxJobMs) {
    const bool profiling = GrassStageProfileEnabled();
    std::vector<GrassJobTiming> timings(count);
    if (count == 1) {
        GrassJobDetail::TimedRun(job, 0, timings[0], profiling);
    } else if (count > 1) {
        std::vector<std::future<void>> futures;
        futures.reserve(count);
        // A job's exception goes to its own slot, not into its future: the pool may release its copy
        // of a task after this thread resumed, and must not be the one holding the exception then.
        std::vector<std::exception_ptr> errors(count);
        GrassJobTiming* const slots = timings.data();
        std::exception_ptr* const errorSlots = errors.data();
        try {
            for (std::uint64_t i = 0; i < count; ++i) {
                futures.push_back(pool.Submit(
                    [&job, slots, errorSlots, i, profiling] {
                        try {
                            GrassJobDetail::TimedRun(job, i, slots[i], profiling);
                        } catch (...) {
                            errorSlots[i] = std::current_exception();
                        }
                    },
                    0));
            }
        } catch (...) {
            for (std::future<void>& future : futures) future.wait();
            throw;
        }
        for (std::future<void>& future : futures) future.wait();
        for (std::future<void>& future : futures) future.get();
        for (const std::exception_ptr& error : errors) {
            if (error) std::rethrow_exception(error);
        }
    }
    if (profiling) AddGrassJobTimings(jobs, jobMs, maxJobMs, timings.data(), count);
}

}  // namespace Fast::Tavro
