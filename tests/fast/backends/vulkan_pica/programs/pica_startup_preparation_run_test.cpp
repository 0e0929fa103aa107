/*
 * Tests two ways of preparing start-up program parts, with stub preparers in place of a driver.
 * Workers share one progress record, whose part list and remaining count are set before they
 * start; a part that fails or throws is counted and the run goes on. The in-order form takes a
 * list on one thread and throws at the first failure. A run with parts that reaches its end prints
 * one summary line to stderr, which the tests capture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/pica_startup_preparation_run.h"

namespace Fast::Renderer3ds {
namespace {

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST(PicaStartupPreparationRun, WorkersShareThePartsAndOnePrintsTheEnd) {
    // Part i is told apart by its alpha-to-coverage flag and word count: every third fails, every fifth throws.
    constexpr std::size_t kParts = 60;
    // Parts hold spans into this vector, so it has to outlive them. Part i views the first i
    // words, which makes its size its index.
    static const std::vector<std::uint32_t> words(kParts);
    auto progress = std::make_shared<PicaStartupProgress>();
    for (std::size_t i = 0; i < kParts; ++i) {
        progress->parts.push_back({std::span(words).first(i), {}, false});
    }
    progress->remaining.store(kParts);
    progress->samples = 4;
    progress->start = std::chrono::steady_clock::now();

    std::atomic<std::uint64_t> prepared{0};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint64_t> highest_seen{0};
    const PicaStartupPartPreparer prepare = [&](const PicaStartupProgramPart& part) {
        calls.fetch_add(1);
        const std::uint64_t now = prepared.load();
        // Raises highest_seen to now if that is larger. A failed exchange reloads seen, so with
        // now 7 and seen 5 another thread's 9 ends the loop instead of being overwritten.
        for (std::uint64_t seen = highest_seen.load(); now > seen && !highest_seen.compare_exchange_weak(seen, now);) {
        }
        const std::size_t i = part.vertex_spirv.size();
        if (i % 5 == 0) throw std::runtime_error("driver refused part");
        return i % 3 != 0;
    };

    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([progress, &prepare, &prepared]() mutable {
            RunPicaStartupWorker(*progress, prepare, prepared);
            // Drops this thread's own reference to the record, so that after the joins the test
            // holds the last one.
            progress.reset();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string err = testing::internal::GetCapturedStderr();

    // Failures: multiples of 3 or 5 below 60 (0 included) = 20 + 12 - 4 = 28.
    EXPECT_EQ(calls.load(), kParts);
    // Failed parts count as prepared here: 60, not the 32 that succeeded.
    EXPECT_EQ(prepared.load(), kParts);
    EXPECT_LE(highest_seen.load(), kParts);
    EXPECT_EQ(progress->failures.load(), 28u);
    EXPECT_EQ(progress->remaining.load(), 0u);
    EXPECT_EQ(Count(err, "CORVANE_NATIVE_PROGRAM_PREPARATION_END "), 1u) << err;
    EXPECT_EQ(Count(err, "CORVANE_NATIVE_PROGRAM_PREPARATION_END parts=60 failures=28 samples=4 ns="), 1u) << err;
    EXPECT_EQ(progress.use_count(), 1);
}

TEST(PicaStartupPreparationRun, AnEmptyRunPrintsNothing) {
    PicaStartupProgress progress;
    std::atomic<std::uint64_t> prepared{0};
    testing::internal::CaptureStderr();
    RunPicaStartupWorker(progress, [](const PicaStartupProgramPart&) { return true; }, prepared);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(prepared.load(), 0u);
}

TEST(PicaStartupPreparationRun, InOrderStopsAtTheFirstFailure) {
    static const std::vector<std::uint32_t> words(4);
    std::vector<PicaStartupProgramPart> parts;
    for (std::size_t i = 0; i < 4; ++i) parts.push_back({std::span(words).first(i), {}, false});
    std::vector<std::size_t> order;
    // Builds a preparer that logs each part's size and fails the part whose size is the given
    // number; a number no part has lets all succeed.
    const auto prepareUpTo = [&order](std::size_t failing) {
        return [&order, failing](const PicaStartupProgramPart& part) {
            order.push_back(part.vertex_spirv.size());
            return part.vertex_spirv.size() != failing;
        };
    };
    std::atomic<std::uint64_t> prepared{0};
    testing::internal::CaptureStderr();
    try {
        PreparePicaStartupPartsInOrder(parts, prepareUpTo(2), prepared, 1, std::chrono::steady_clock::now());
        ADD_FAILURE() << "a failed part did not stop preparation";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native program preparation failed");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Parts 0 and 1 succeed, part 2 fails and part 3 is never tried. Unlike in the shared run, the
    // failed part isn't counted as prepared.
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(prepared.load(), 2u);

    // A part that throws is a failure like any other.
    prepared.store(0);
    try {
        PreparePicaStartupPartsInOrder(
            parts, [](const PicaStartupProgramPart&) -> bool { throw std::runtime_error("driver refused part"); },
            prepared, 1, std::chrono::steady_clock::now());
        ADD_FAILURE() << "a throwing part did not stop preparation";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native program preparation failed");
    }
    // The first part already throws, so the count stays at zero, and the preparer's message is
    // replaced by the general one.
    EXPECT_EQ(prepared.load(), 0u);

    order.clear();
    prepared.store(0);
    testing::internal::CaptureStderr();
    PreparePicaStartupPartsInOrder(parts, prepareUpTo(9), prepared, 2, std::chrono::steady_clock::now());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(prepared.load(), 4u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // output begins with this text.
    EXPECT_EQ(err.rfind("CORVANE_NATIVE_PROGRAM_PREPARATION_END parts=4 failures=0 samples=2 ns=", 0), 0u) << err;
    EXPECT_EQ(Count(err, "\n"), 1u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
