/*
 * Tests the queue of memory fills that wait for a render target, and the rule for when a fill
 * covers one. Submit replaces a fill of the same namespace and range or appends a new one,
 * dropping the oldest when full. NextCovering then searches from a given index for a fill that
 * covers the whole colour or depth buffer of a target, and Erase removes it by index.
 */
#include <gtest/gtest.h>

#include <string>

#include "fast/backends/vulkan_pica/pica_memory_fill_values.h"
#include "fast/backends/vulkan_pica/pica_pending_memory_fills.h"

namespace Fast::Renderer3ds {
namespace {

// 320 x 240 RGBA8 colour at 0x18000000 (307,200 bytes), D24S8 depth at 0x18100000.
constexpr NativePicaRenderTargetKey kPendingFillTarget{1, 0x18000000, 0x18100000, 320, 240, 0, 3, 1000};
// Ends are exclusive: 320 x 240 x 4 is 0x4B000, so the colour buffer ends at 0x1804B000.
constexpr std::uint32_t kColorEnd = 0x18000000 + 320 * 240 * 4;
constexpr std::uint32_t kDepthEnd = 0x18100000 + 320 * 240 * 4;

// The defaults give namespace 1, that of kPendingFillTarget, so a test names a namespace only when
// it wants a mismatch.
PicaMemoryFillView Fill(std::uint32_t start, std::uint32_t end, std::uint32_t value = 0, std::uint64_t ns = 1) {
    return {ns, start, end, value, kPicaMemoryFillStart};
}

TEST(PicaPendingMemoryFills, CoverageNeedsTheWholeBufferOfTheSameNamespace) {
    struct Case {
        const char* what;
        PicaMemoryFillView fill;
        NativePicaRenderTargetKey key;
        PicaMemoryFillCoverage coverage;
    };
    NativePicaRenderTargetKey rgb565 = kPendingFillTarget;
    rgb565.framebuffer_color_format = 2;
    NativePicaRenderTargetKey d16 = kPendingFillTarget;
    d16.framebuffer_depth_format = 0;
    // A buffer whose end lies past 4 GiB: its end must not wrap round to a small address.
    NativePicaRenderTargetKey high = kPendingFillTarget;
    // 1024 x 1024 x 4 bytes from here end at 0x1003F0000. Cut to 32 bits that is 0x003F0000, which
    // lies below the fill's end and would wrongly count as covered.
    high.color_physical_address = 0xFFFF0000;
    high.framebuffer_width = 1024;
    high.framebuffer_height = 1024;
    // Colour and depth are judged separately, so one long range can cover both. One missing byte
    // at either end is enough to lose coverage, and the two-byte formats halve the length needed.
    const Case cases[] = {
        {"exact colour", Fill(0x18000000, kColorEnd), kPendingFillTarget, {true, false}},
        {"colour one byte short", Fill(0x18000000, kColorEnd - 1), kPendingFillTarget, {false, false}},
        {"colour starting late", Fill(0x18000001, kColorEnd), kPendingFillTarget, {false, false}},
        {"both in one range", Fill(0x18000000, kDepthEnd), kPendingFillTarget, {true, true}},
        {"exact depth", Fill(0x18100000, kDepthEnd), kPendingFillTarget, {false, true}},
        {"another namespace", Fill(0x18000000, kDepthEnd, 0, 2), kPendingFillTarget, {false, false}},
        {"two-byte colour format", Fill(0x18000000, 0x18000000 + 320 * 240 * 2), rgb565, {true, false}},
        {"two-byte depth format", Fill(0x18100000, 0x18100000 + 320 * 240 * 2), d16, {false, true}},
        {"end past 4 GiB", Fill(0xFFFF0000, 0xFFFFFFFF), high, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PicaMemoryFillCovers(c.fill, c.key), c.coverage);
    }
}

TEST(PicaPendingMemoryFills, SameRangeReplacesWholeAndOtherRangesQueueInArrivalOrder) {
    PicaPendingMemoryFills fills;
    EXPECT_TRUE(fills.Submit(Fill(0x18000000, kColorEnd, 0x11)));
    PicaMemoryFillView second = Fill(0x18000000, kColorEnd, 0x22);
    // The width bits differ as well. They are not part of what identifies a range, so the fill is
    // replaced and takes the new control word along with the new value.
    second.control = kPicaMemoryFillStart | kPicaMemoryFillWidth32;
    EXPECT_TRUE(fills.Submit(second));
    ASSERT_EQ(fills.Size(), 1u);
    EXPECT_EQ(fills[0].value, 0x22u);
    EXPECT_EQ(fills[0].control, second.control);
    // Same addresses in another namespace, and another end: distinct ranges.
    EXPECT_TRUE(fills.Submit(Fill(0x18000000, kColorEnd, 0x33, 2)));
    EXPECT_TRUE(fills.Submit(Fill(0x18000000, kColorEnd - 4, 0x44)));
    ASSERT_EQ(fills.Size(), 3u);
    EXPECT_EQ(fills[1].value, 0x33u);
    EXPECT_EQ(fills[2].value, 0x44u);

    // Only the first fill covers the target: the namespace-2 one and the partial one are passed over.
    PicaMemoryFillCoverage coverage;
    EXPECT_EQ(fills.NextCovering(kPendingFillTarget, 0, &coverage), 0u);
    EXPECT_EQ(coverage, (PicaMemoryFillCoverage{true, false}));
    // A search that finds nothing returns Size(), so callers must compare the index with it before
    // using it.
    EXPECT_EQ(fills.NextCovering(kPendingFillTarget, 1, &coverage), fills.Size());
    fills.Erase(0);
    // Erasing index 0 moves the later fills down, and neither of them covers the target. The
    // coverage output may be null.
    EXPECT_EQ(fills.NextCovering(kPendingFillTarget, 0, nullptr), fills.Size());
    EXPECT_EQ(fills.Size(), 2u);
    fills.Clear();
    EXPECT_EQ(fills.Size(), 0u);
}

TEST(PicaPendingMemoryFills, TheRangeBeyondCapacityDropsTheOldestAndCountsIt) {
    PicaPendingMemoryFills fills;
    // Starts are 16 bytes apart, so no two ranges match and each takes its own slot. The value
    // records the order of arrival.
    for (std::uint32_t i = 0; i < PicaPendingMemoryFills::kCapacity; ++i) {
        ASSERT_TRUE(fills.Submit(Fill(0x20000000 + i * 16, 0x20000000 + i * 16 + 8, i)));
    }
    // Replacing an existing range never drops.
    EXPECT_TRUE(fills.Submit(Fill(0x20000000, 0x20000008, 0xAA)));
    EXPECT_EQ(fills.Dropped(), 0u);

    ::testing::internal::CaptureStderr();
    // False reports that an older fill was lost; the new one is still stored, as the last two
    // entries show.
    EXPECT_FALSE(fills.Submit(Fill(0x30000000, 0x30000008, 0xBB)));
    EXPECT_FALSE(fills.Submit(Fill(0x30000010, 0x30000018, 0xCC)));
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fills.Size(), PicaPendingMemoryFills::kCapacity);
    EXPECT_EQ(fills.Dropped(), 2u);
    // The replaced range kept its place at the front. It went first, then value 1, which leaves 2
    // as the oldest.
    EXPECT_EQ(fills[0].value, 2u);
    EXPECT_EQ(fills[fills.Size() - 2].value, 0xBBu);
    EXPECT_EQ(fills[fills.Size() - 1].value, 0xCCu);
    // Reported once per process at most, never per drop.
    const std::string tag = "TAVRO_PICA_MEMORY_FILL_DROPPED";
    const std::size_t first = output.find(tag);
    // No tag at all is accepted, since an earlier test in the same process may have used up the
    // single report. Only a second tag fails.
    EXPECT_EQ(first == std::string::npos ? first : output.find(tag, first + 1), std::string::npos) << output;
}

}  // namespace
}  // namespace Fast::Renderer3ds
