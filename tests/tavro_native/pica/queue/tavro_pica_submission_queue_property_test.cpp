/*
 * Feeds the queue long mixed workloads and checks rules that must hold whatever the order, then
 * pushes two of its limits. The random test submits draws, transfers, fills, interrupts and guest
 * writes, ignoring whether single calls succeed, and takes the whole batch at the end to check ids
 * and ownership. The other tests cross the span bound of one copy and the entry bound of the
 * texture cache by one, and look at what is given up.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "queue_test_fixture.h"

namespace {

using namespace tavro_queue_test;

constexpr std::uint32_t kBigSize = 0x40000;

TEST(QueuePropertyTest, RandomWorkKeepsIdsDenseAndNamedDrawsReal) {
    // Each seed starts with a new guest and queue, and SCOPED_TRACE names it, so a failing run can
    // be repeated by itself.
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        FakeGuest guest;
        guest.ranges[kLinear] = std::vector<std::uint8_t>(kSize, 0);
        guest.generations[kLinear] = 1;
        TavroNativePicaSubmissionQueue queue(guest.View({{kPhysical, kLinear, kSize}}), true);
        queue.BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return true; });

        std::vector<std::uint64_t> draw_ids;
        std::vector<std::uint64_t> completion_ids;
        std::uint64_t attempted_draws = 0;
        const auto pick = [&](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); };
        for (int step = 0; step < 400; ++step) {
            switch (pick(6)) {
            case 0: {
                ++attempted_draws;
                // About one draw in four asks for 0x10000 vertices, which 64 KiB at 8 bytes each
                // can't hold.
                const bool fails = pick(4) == 0;
                DrawSpec spec{.vertex_count = fails ? kSize : 1 + pick(16), .texture = pick(2) == 0};
                queue.SubmitDrawPacket(*MakeDraw(spec), nullptr);
                break;
            }
            case 1: {
                // Offset 0x8000 is the colour target of the draws here and 0x4000 is no draw's
                // target, so both kinds of source come up.
                const std::uint32_t input = kLinear + (pick(2) ? 0x8000 : 0x4000);
                queue.SubmitDisplayTransfer({input, kLinear + pick(kSize), 0, 0, 0, 0}, nullptr, nullptr, nullptr);
                break;
            }
            case 2: {
                // Outputs step by 16 bytes and copies run 16 to 128 bytes, so they can overlap and
                // must take bytes from one another.
                const std::uint32_t output = kLinear + 0x1000 + pick(0x100) * 16;
                queue.SubmitDisplayTransfer({kLinear + 0x8000, output, 0, 0, 0, 16 * (1 + pick(8))}, nullptr, nullptr,
                                            nullptr);
                break;
            }
            case 3: {
                TavroPicaMemoryFillCommand fill;
                for (auto& buffer : fill.buffers) {
                    if (pick(2)) buffer = {kLinear + 0x100, kLinear + 0x100 + pick(0x200), 0, static_cast<std::uint16_t>(pick(2))};
                }
                queue.SubmitMemoryFill(fill, nullptr, nullptr);
                break;
            }
            case 4:
                queue.SubmitInterruptAfterGpuWork(TavroPicaInterruptId::P3D, nullptr);
                break;
            case 5:
                // Some writes start at or beyond the end of the mapped range, which brings in
                // addresses that no region holds.
                queue.NotifyGuestWrite(kLinear + pick(kSize + 0x100), 1 + pick(0x200));
                break;
            }
        }
        const auto batch = queue.TakePendingBatch();
        for (const auto& draw : batch.draws) draw_ids.push_back(draw.submission_id);
        for (const auto& c : batch.completions) completion_ids.push_back(c.completion_id);
        for (const auto& t : batch.display_transfers) completion_ids.push_back(t.completion_id);
        for (const auto& f : batch.memory_fills) {
            // A zero id marks a fill that takes no completion, so it stays out of the dense
            // sequence.
            if (f.completion_id != 0) completion_ids.push_back(f.completion_id);
            // One past the last draw is allowed: a fill may come before a draw that hasn't been
            // submitted.
            EXPECT_LE(f.before_draw_submission_id, draw_ids.size() + 1);
        }
        for (std::size_t i = 0; i < draw_ids.size(); ++i) EXPECT_EQ(draw_ids[i], i + 1);
        EXPECT_LT(draw_ids.size(), attempted_draws) << "some draws failed and took no id";
        EXPECT_FALSE(draw_ids.empty());
        EXPECT_FALSE(completion_ids.empty());
        std::sort(completion_ids.begin(), completion_ids.end());
        // Completions, transfers and fills share one counter; sorted together, their ids must run
        // 1, 2, 3 without gap or repeat.
        for (std::size_t i = 0; i < completion_ids.size(); ++i) EXPECT_EQ(completion_ids[i], i + 1);
        const auto named = [&](std::uint64_t id) { return id >= 1 && id <= draw_ids.size(); };
        for (const auto& c : batch.completions) EXPECT_TRUE(named(c.after_draw_submission_id));
        for (const auto& t : batch.display_transfers) EXPECT_TRUE(named(t.after_draw_submission_id));

        std::vector<Fast::Renderer3ds::PicaTextureCopyReference> live;
        queue.CollectLiveCopyReferences(live);
        std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.physical_address < b.physical_address; });
        for (std::size_t i = 1; i < live.size(); ++i) {
            // The sum is taken in 64 bits so that address plus length can't wrap.
            EXPECT_LE(std::uint64_t{live[i - 1].physical_address} + live[i - 1].byte_count, live[i].physical_address)
                << "producers own disjoint bytes";
        }
        for (const auto& reference : live) EXPECT_TRUE(named(reference.after_draw_submission_id));
    }
}

TEST(QueuePropertyTest, AProducerPastItsSpanBoundFallsBackToGuestBytes) {
    FakeGuest guest;
    guest.ranges[kLinear] = std::vector<std::uint8_t>(kBigSize, 0);
    TavroNativePicaSubmissionQueue queue(guest.View({{kPhysical, kLinear, kBigSize}}), true);
    queue.BindGuestWriteObservation([](std::uint32_t, std::uint64_t) { return true; });
    DrawSpec spec;
    ASSERT_TRUE(queue.SubmitDrawPacket(*MakeDraw(spec), nullptr));
    const std::uint32_t input = kLinear + 0x8000;
    ASSERT_TRUE(queue.SubmitDisplayTransfer({input, kLinear + 0x10000, 0, 0, 0, 0x100}, nullptr, nullptr, nullptr));
    // 16-byte lines with 16-byte gaps: spans that cannot merge.
    const std::uint32_t lines = TavroNativePicaSubmissionQueue::kRawCopySpansPerProducerLimit + 1;
    // Passed as the fourth field this spaces out the destination; passed as the third, further
    // down, it leaves the destination contiguous.
    const std::uint32_t line_word = 1u | (1u << 16);
    bool deferred = false;
    ASSERT_TRUE(queue.SubmitDisplayTransfer({input, kLinear + 0x18000, 0, line_word, 0, lines * 16}, &deferred,
                                            nullptr, nullptr));
    // Crossing the span bound costs the copy its ownership record, not its place as GPU-backed
    // work.
    EXPECT_TRUE(deferred);
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> live;
    queue.CollectLiveCopyReferences(live);
    ASSERT_EQ(live.size(), 1u) << "only the oversized producer is dropped";
    EXPECT_EQ(live[0].completion_id, 1u);

    // Contiguous lines merge into one span.
    ASSERT_TRUE(queue.SubmitDisplayTransfer({input, kLinear + 0x18000, 1u | (1u << 16), 0, 0, lines * 16}, nullptr,
                                            nullptr, nullptr));
    live.clear();
    queue.CollectLiveCopyReferences(live);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].byte_count, lines * 16);
}

}  // namespace

namespace {

TEST(QueuePropertyTest, TheTextureCacheEvictsTheLeastRecentlyUsedPastItsBound) {
    using namespace tavro_queue_test;
    constexpr std::uint32_t kTextureSpace = 0x100000;
    FakeGuest guest;
    // The extra 0x100 bytes let an 8x8 texture of 256 bytes start at the very end of the texture
    // space.
    guest.ranges[kLinear] = std::vector<std::uint8_t>(kTextureSpace + 0x100, 0);
    guest.generations[kLinear] = 1;
    TavroNativePicaSubmissionQueue queue(guest.View({{kPhysical, kLinear, kTextureSpace + 0x100}}), true);
    queue.SetRuntimeProfilingEnabled(true);
    const auto draw = [&](std::uint32_t key) {
        // Addresses step by 8 because the register holds the address shifted right by 3. The
        // textures overlap and hold equal zero bytes, so it is the address that separates their
        // entries.
        DrawSpec spec{.vertex_count = 0, .texture = true, .texture_physical = kPhysical + key * 8};
        ASSERT_TRUE(queue.SubmitDrawPacket(*MakeDraw(spec), nullptr));
        queue.TakePendingDraws();
    };
    const std::uint32_t limit = TavroNativePicaSubmissionQueue::kTextureSnapshotCacheLimit;
    for (std::uint32_t key = 0; key < limit; ++key) draw(key);
    draw(0);      // key 1 is now the least recently used
    draw(limit);  // evicts it
    const auto misses = queue.RuntimeProfile().texture_snapshot_cache_misses;
    draw(0);
    // Keys 0 and 2 are checked before key 1, whose return evicts another entry.
    draw(2);
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_misses, misses);
    draw(1);
    EXPECT_EQ(queue.RuntimeProfile().texture_snapshot_cache_misses, misses + 1);
}

}  // namespace
