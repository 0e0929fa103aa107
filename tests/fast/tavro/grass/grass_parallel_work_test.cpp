// The placement units' helper threads: item order when threads are refused, one error after all
// items ended, and the parts and merge passes of the parallel sort.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fast/tavro/grass/grass_parallel_work.h"

namespace {

using namespace Fast::Tavro;

// Installs a thread gate for one test and removes it again.
class GateScope {
public:
    // An empty gate pointer is allowed and means that no gate is installed, which the error test
    // uses for its run with threads.
    explicit GateScope(GrassThreadStartGate gate) { GrassThreadStartGateHook().store(gate); }
    // Clears the hook instead of restoring an earlier gate, so two scopes must not be nested. As a
    // destructor it also runs when an ASSERT leaves the test early; otherwise the gate would
    // affect the tests that follow.
    ~GateScope() { GrassThreadStartGateHook().store(nullptr); }
};
// A gate that returns false refuses the start of a thread, so the work has to run on the caller.
bool Refuse() { return false; }

TEST(GrassParallelWork, RefusedThreadsRunOnTheCallerInOrderWithTheSameResult) {
    const auto run = [](std::uint64_t n) {
        std::vector<std::uint64_t> out(n, 0);
        std::vector<std::uint64_t> order;
        std::mutex mutex;
        RunGrassParallelWork(n, [&](std::uint64_t i) {
            // Needs no lock, since an item writes only its own element of a vector that has its
            // full size already. The push_back below changes shared state and does need one.
            out[i] = i * i + 1;
            const std::lock_guard lock(mutex);
            order.push_back(i);
        });
        return std::pair(out, order);
    };
    // With real threads the order differs from run to run, so only the results of this run are
    // compared.
    const auto [threaded, any] = run(9);
    // With thread starts refused, items 1 to 8 run in turn and item 0 comes last.
    std::vector<std::uint64_t> expectedOrder = {1, 2, 3, 4, 5, 6, 7, 8, 0};
    {
        // The inner block ends the gate's life before the checks below, which run without it.
        const GateScope refuse(&Refuse);
        const auto [refused, order] = run(9);
        EXPECT_EQ(refused, threaded);
        EXPECT_EQ(order, expectedOrder);
    }
    // One item runs on the caller; none at all runs nothing.
    const std::thread::id caller = std::this_thread::get_id();
    // A default id belongs to no thread, so the comparison below also fails if the item never ran.
    std::thread::id ranOn;
    RunGrassParallelWork(1, [&](std::uint64_t) { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
    int calls = 0;
    RunGrassParallelWork(0, [&](std::uint64_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(GrassParallelWork, TwoThrowingItemsGiveOneErrorAfterEveryItemEnded) {
    // The same promise is checked with helper threads and with everything running on the caller.
    for (const bool refuse : {false, true}) {
        const GateScope gate(refuse ? &Refuse : nullptr);
        std::atomic<int> ended{0};
        std::string caught;
        int errors = 0;
        try {
            RunGrassParallelWork(8, [&](std::uint64_t i) {
                if (i == 2 || i == 5) {
                    // With threads, item 5 usually throws while most others still sleep and item 2
                    // throws well after them. Returning at the first error would then leave the
                    // count below 8.
                    std::this_thread::sleep_for(std::chrono::milliseconds(i == 2 ? 20 : 1));
                    // Counted before the throw, so the two failing items are part of the 8 as
                    // well.
                    ended.fetch_add(1);
                    throw std::runtime_error("item " + std::to_string(i));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ended.fetch_add(1);
            });
        } catch (const std::runtime_error& error) {
            ++errors;
            caught = error.what();
            EXPECT_EQ(ended.load(), 8);  // every item had ended before the error reached the caller
        }
        EXPECT_EQ(errors, 1);
        // Which of the two errors is passed on is left open; only its message must arrive
        // unchanged.
        EXPECT_TRUE(caught == "item 2" || caught == "item 5") << caught;
    }
    // A single item's error propagates unchanged.
    EXPECT_THROW(RunGrassParallelWork(1, [](std::uint64_t) { throw std::logic_error("one"); }), std::logic_error);
}

TEST(GrassParallelWork, ItemCountsFollowTheWorkSizeAndTheHardwareOverride) {
    // The override replaces the number of hardware threads for the whole process, so this test has
    // to reset it at the end.
    GrassHardwareThreadOverride().store(24);
    EXPECT_EQ(GrassParallelItems(65535), 1u);
    // From 65,536 entries on the work is split. Of 24 threads only 16 are used, while 3 threads
    // below give 3 items.
    EXPECT_EQ(GrassParallelItems(65536), 16u);
    GrassHardwareThreadOverride().store(3);
    EXPECT_EQ(GrassParallelItems(1 << 20), 3u);
    // Zero removes the override for later tests. The EXPECT checks above do not leave the test, so
    // this line is reached even if one of them fails. The real count must be at least 1, although
    // the standard library may report 0 when it does not know.
    GrassHardwareThreadOverride().store(0);
    EXPECT_GE(GrassHardwareThreads(), 1u);
}

TEST(GrassSortInParallel, PartsAndMergePassesFollowTheListedCases) {
    struct Case {
        std::uint64_t entries, threads, parts;
    } const cases[] = {{10000, 16, 2}, {4095, 16, 1}, {100000, 0, 1}, {100000, 3, 3}, {1 << 20, 16, 16}, {0, 8, 1}};
    // Both numbers limit the parts: 10,000 entries give 2 parts despite 16 threads, and 100,000
    // entries give 3 parts with 3 threads. Zero threads or zero entries still give one part, so a
    // caller never divides by zero.
    for (const Case& c : cases) EXPECT_EQ(GrassSortParts(c.entries, c.threads), c.parts) << c.entries;
    // Bound i is where part i starts: 1 * 10000 / 2 = 5000. The bound after the last part is the
    // end of the data.
    EXPECT_EQ(GrassSortPartBound(1, 10000, 2), 5000u);
    EXPECT_EQ(GrassSortPartBound(2, 10000, 2), 10000u);
    using Passes = std::vector<std::vector<GrassSortMerge>>;
    // A merge is given as first part, middle and end, so {0, 2, 3} joins parts 0 and 1 with part
    // 2. One part needs no pass.
    EXPECT_EQ(GrassSortMergePasses(1), Passes{});
    EXPECT_EQ(GrassSortMergePasses(2), (Passes{{{0, 1, 2}}}));
    EXPECT_EQ(GrassSortMergePasses(3), (Passes{{{0, 1, 2}}, {{0, 2, 3}}}));
    // Part 4 has no partner in the first two passes and is joined in the third. Only neighbouring
    // ranges are merged, which keeps equal keys in part order.
    EXPECT_EQ(GrassSortMergePasses(5), (Passes{{{0, 1, 2}, {2, 3, 4}}, {{0, 2, 4}}, {{0, 4, 5}}}));
}

TEST(GrassSortInParallel, SortsLikeAStableMergeOfSortedParts) {
    std::mt19937 random(188);
    for (const std::uint64_t threads : {0u, 1u, 3u, 5u, 16u}) {
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{10000},
                                       std::size_t{70001}}) {
            // Keys with many repeats; the payload tells equal keys apart.
            std::vector<std::pair<std::uint32_t, std::uint32_t>> items(size);
            // Only 500 different keys occur, so 10,000 items hold about 20 of each and equal keys
            // meet in the merges.
            for (std::size_t i = 0; i < size; ++i) items[i] = {static_cast<std::uint32_t>(random() % 500), 0};
            const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
            std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted = items;
            // The payload is the original position. The comparison ignores it, so it can show
            // afterwards where an entry came from.
            for (std::size_t i = 0; i < size; ++i) sorted[i].second = static_cast<std::uint32_t>(i);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = sorted;
            std::sort(expected.begin(), expected.end());
            SortInParallel(sorted, byKey, threads);
            ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), byKey)) << threads << " " << size;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> same = sorted;
            // Entries with equal keys may change places within a part, so both sides are sorted by
            // key and payload before they are compared.
            std::sort(same.begin(), same.end());
            ASSERT_EQ(same, expected);  // a permutation of the input
            // Equal keys keep their part order: an entry from an earlier part never follows one of
            // a later part.
            const std::uint64_t parts = GrassSortParts(size, threads);
            // Finds the part an original position belonged to. With 10,000 entries in 2 parts,
            // 4999 gives part 0 and 5000 gives part 1. It relies on the same size and thread count
            // as the sort above.
            const auto partOf = [&](std::uint32_t index) {
                std::uint64_t part = 0;
                while (part + 1 < parts && index >= GrassSortPartBound(part + 1, size, parts)) ++part;
                return part;
            };
            for (std::size_t i = 1; i < size; ++i) {
                // Comparing neighbours is enough: equal keys stand together after the sort, so an
                // ordered chain of neighbours orders the whole run.
                if (sorted[i].first == sorted[i - 1].first) {
                    ASSERT_LE(partOf(sorted[i - 1].second), partOf(sorted[i].second)) << threads << " " << size;
                }
            }
        }
    }
}

}  // namespace
