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

std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

TEST(PicaStartupPreparationRun, WorkersShareThePartsAndOnePrintsTheEnd) {
    // Part i is told apart by its alpha-to-coverage flag and word count: every third fails, every fifth throws.
    constexpr std::size_t kParts = 60;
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
            progress.reset();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string err = testing::internal::GetCapturedStderr();

    // Failures: multiples of 3 or 5 below 60 (0 included) = 20 + 12 - 4 = 28.
    EXPECT_EQ(calls.load(), kParts);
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

}  // namespace
}  // namespace Fast::Renderer3ds
