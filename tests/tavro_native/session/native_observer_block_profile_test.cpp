// The observer's block profile: every entry counted, one in 64 sampled by a seeded generator, so a
// run repeated from the same seed gives the same histogram; without the switch nothing is counted.

#include <gtest/gtest.h>

#include <cstdint>

#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/native_widescreen_projection_state.h"
#include "tavro_test/sparse_memory_bus.h"

namespace {

using TavroA32Window::NativeWidescreenProjectionState;

// A fixed walk over a few hundred block addresses, as a run's entries would revisit them.
void Observe(NativeWidescreenProjectionState& state, std::uint32_t entries) {
    tavro_test::SparseMemoryBus bus;
    tavro::recomp::a32::GuestState guest{};
    for (std::uint32_t n = 0; n < entries; ++n) {
        const std::uint32_t pc = 0x100000 + ((n * 37u) % 300u) * 4u;
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, guest, bus, &state);
    }
}

std::uint64_t Samples(const NativeWidescreenProjectionState& state) {
    std::uint64_t total = 0;
    for (const auto& [pc, count] : state.sampledBlocks) total += count;
    return total;
}

TEST(NativeObserverBlockProfile, RepeatedRunsGiveTheSameHistogramAtAboutOneSampleIn64) {
    NativeWidescreenProjectionState first;
    NativeWidescreenProjectionState second;
    first.blockProfileEnabled = second.blockProfileEnabled = true;
    EXPECT_EQ(first.blockProfileSeed, 0x6D2B79F5u);
    Observe(first, 200000);
    Observe(second, 200000);
    EXPECT_EQ(first.blockEntries, 200000u);
    EXPECT_EQ(first.sampledBlocks, second.sampledBlocks);
    EXPECT_EQ(first.blockProfileSeed, second.blockProfileSeed);
    // The low six bits of this generator run through all 64 values in turn: exactly one entry in 64.
    EXPECT_EQ(Samples(first), 200000u / 64u);
    EXPECT_GT(first.sampledBlocks.size(), 1u);

    // A different seed samples different entries.
    NativeWidescreenProjectionState reseeded;
    reseeded.blockProfileEnabled = true;
    reseeded.blockProfileSeed = 1;
    Observe(reseeded, 200000);
    EXPECT_NE(reseeded.sampledBlocks, first.sampledBlocks);
}

TEST(NativeObserverBlockProfile, OffCountsNothing) {
    NativeWidescreenProjectionState state;
    Observe(state, 1000);
    EXPECT_EQ(state.blockEntries, 0u);
    EXPECT_TRUE(state.sampledBlocks.empty());
    EXPECT_EQ(state.blockProfileSeed, 0x6D2B79F5u);
}

}  // namespace
