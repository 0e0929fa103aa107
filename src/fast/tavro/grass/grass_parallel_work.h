#pragma once

// Short-lived helper threads for the large steps of one placement build. Every call starts and
// joins its own threads; nothing is pooled or shared between calls. Internal to the placement
// units.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Fast::Tavro {

// Test hooks; nothing in the product sets them. A non-zero override replaces the hardware thread
// count; a gate that returns false refuses to start a thread, as a platform out of threads would.
inline std::atomic<unsigned>& GrassHardwareThreadOverride() {
    static std::atomic<unsigned> value{0};
    return value;
}
using GrassThreadStartGate = bool (*)();
inline std::atomic<GrassThreadStartGate>& GrassThreadStartGateHook() {
    static std::atomic<GrassThreadStartGate> gate{nullptr};
    return gate;
}

// The platform's concurrent thread count; a report of 0 counts as 1.
inline unsigned GrassHardwareThreads() {
    const unsigned forced = GrassHardwareThreadOverride().load(std::memory_order_relaxed);
    if (forced != 0) return forced;
    const unsigned reported = std::thread::hardware_concurrency();
    return reported == 0 ? 1 : reported;
}

// Items for a step of `work` units: up to 16 threads above 65,535 units, else 1.
inline std::uint64_t GrassParallelItems(std::uint64_t work) {
    return work > 65535 ? std::min<std::uint64_t>(GrassHardwareThreads(), 16) : 1;
}

namespace GrassParallelDetail {

template <typename Body>
bool TryStart(std::vector<std::thread>& threads, Body body) {
    if (const GrassThreadStartGate gate = GrassThreadStartGateHook().load(); gate != nullptr && !gate()) return false;
    try {
        threads.emplace_back(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace GrassParallelDetail

// Calls work(i) once for every i in [0, count) and returns when all have ended; rethrows the first
// error any item raised. An item whose thread cannot start runs on the calling thread at once, so
// items 1 .. count-1 then run in order before item 0.
template <typename Work>
void RunGrassParallelWork(std::uint64_t count, Work&& work) {
    if (count == 0) return;
    if (count == 1) {
        work(std::uint64_t{0});
        return;
    }
    std::mutex mutex;
    std::exception_ptr first;
    auto guarded = [&](std::uint64_t item) noexcept {
        try {
            work(item);
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!first) first = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    for (std::uint64_t item = 1; item < count; ++item) {
        if (!GrassParallelDetail::TryStart(threads, [&guarded, item] { guarded(item); })) guarded(item);
    }
    guarded(0);
    for (std::thread& thread : threads) thread.join();
    if (first) std::rethrow_exception(first);
}

// How SortInParallel cuts N entries for `threads`: 1 part without threads, else one part per
// 4,096 entries, at most `threads`.
inline std::uint64_t GrassSortParts(std::uint64_t entries, std::uint64_t threads) {
    if (threads == 0) return 1;
    return std::min<std::uint64_t>(threads, std::max<std::uint64_t>(1, entries / 4096));
}
inline std::uint64_t GrassSortPartBound(std::uint64_t part, std::uint64_t entries, std::uint64_t parts) {
    return part * entries / parts;
}

// One merge of neighbouring runs: parts [first, middle) with [middle, end).
struct GrassSortMerge {
    std::uint64_t first = 0;
    std::uint64_t middle = 0;
    std::uint64_t end = 0;
    bool operator==(const GrassSortMerge&) const = default;
};

// The merge passes for run widths 1, 2, 4, ... below `parts`, each a list of merges of part ranges.
inline std::vector<std::vector<GrassSortMerge>> GrassSortMergePasses(std::uint64_t parts) {
    std::vector<std::vector<GrassSortMerge>> passes;
    for (std::uint64_t width = 1; width < parts; width *= 2) {
        std::vector<GrassSortMerge> pass;
        for (std::uint64_t f = 0; f + width < parts; f += 2 * width) {
            pass.push_back({f, f + width, std::min(parts, f + 2 * width)});
        }
        passes.push_back(std::move(pass));
    }
    return passes;
}

// Sorts `items` by `less` over at most `threads` parts: the parts are sorted unstably at the same
// time, then merged stably pair by pair. The merge takes a buffer of the smaller run when it can be
// had (halving the request on refusal) and merges without one otherwise.
template <typename T, typename Compare>
void SortInParallel(std::vector<T>& items, Compare less, std::uint64_t threads) {
    const std::uint64_t entries = items.size();
    const std::uint64_t parts = GrassSortParts(entries, threads);
    const auto at = [&](std::uint64_t part) {
        return items.begin() + static_cast<std::ptrdiff_t>(GrassSortPartBound(part, entries, parts));
    };
    const auto sortPart = [&](std::uint64_t part) { std::sort(at(part), at(part + 1), less); };
    if (parts > 1) {
        RunGrassParallelWork(parts, sortPart);
    } else {
        sortPart(0);
    }
    for (const std::vector<GrassSortMerge>& pass : GrassSortMergePasses(parts)) {
        const auto merge = [&](std::uint64_t n) {
            const GrassSortMerge& m = pass[n];
            std::inplace_merge(at(m.first), at(m.middle), at(m.end), less);
        };
        if (pass.size() > 1) {
            RunGrassParallelWork(pass.size(), merge);
        } else {
            merge(0);
        }
    }
}

}  // namespace Fast::Tavro
