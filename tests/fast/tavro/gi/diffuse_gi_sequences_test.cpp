/*
 * Checks the ordered rotation sequence, which gives each texel of a small repeating tile and each
 * frame of a cycle one stratum index. The tests first fix the building blocks (stratum count,
 * lattice multiplier, frame shift and flip, tile order) on small cases worked out by hand. They
 * then check the property these combine to give: over one cycle of frames a tile hits each stratum
 * exactly once. The lattice multiplier is also compared with an external reference script, so that
 * test needs the script to run.
 */
#include "fast/tavro/gi/diffuse_gi_sequences.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "gi_test_reference.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// Builds a sequence in mode 1 without clamping anything, so out-of-range tile sizes and cycles
// reach the functions under test as given.
RotationSequence Sequence(std::uint32_t tileLog2, std::uint32_t cycle, std::uint64_t frame = 0) {
    RotationSequence s;
    s.mode = 1;
    s.tileLog2 = tileLog2;
    s.cycle = cycle;
    s.frameIndex = frame;
    return s;
}

TEST(DiffuseGiSequences, StrataCountsAndClamps) {
    // A tile of log2 2 has 4 x 4 = 16 texels, and a cycle of 7 frames makes 16 * 7 = 112 strata.
    EXPECT_EQ(StratumCount(Sequence(2, 7)), 112u);
    // 69 and 112 share no factor, so the multiples of 69 modulo 112 reach each residue once.
    EXPECT_EQ(LatticeMultiplier(112), 69u);
    EXPECT_EQ(LatticeMultiplier(0), 1u);
    EXPECT_EQ(LatticeMultiplier(1), 1u);
    EXPECT_EQ(LatticeMultiplier(2), 1u);
    EXPECT_FLOAT_EQ(StratumScaleF32(Sequence(2, 7)), 1.0f / 112.0f);
    // Cycle 0 behaves as 1, cycle 100 as 64, tile log2 5 as 3.
    EXPECT_EQ(StratumCount(Sequence(0, 0)), 1u);
    EXPECT_EQ(StratumCount(Sequence(0, 100)), 64u);
    EXPECT_EQ(StratumCount(Sequence(5, 1)), 64u);
    EXPECT_EQ(StratumCount(Sequence(5, 100)), 4096u);
    // The clamps must hold in each function separately: one that used the raw tile size or cycle
    // would disagree with the already clamped sequence on some frame.
    for (std::uint64_t frame = 0; frame < 200; ++frame) {
        EXPECT_EQ(FrameShift(Sequence(5, 3, frame)), FrameShift(Sequence(3, 3, frame))) << frame;
        EXPECT_EQ(FrameFlip(Sequence(5, 3, frame)), FrameFlip(Sequence(3, 3, frame))) << frame;
        EXPECT_EQ(StratumIndex(Sequence(5, 100, frame), 5, 6), StratumIndex(Sequence(3, 64, frame), 5, 6)) << frame;
        EXPECT_EQ(StratumIndex(Sequence(2, 0, frame), 1, 2), StratumIndex(Sequence(2, 1, frame), 1, 2)) << frame;
    }
}

TEST(DiffuseGiSequences, FrameShiftsAndFlips) {
    // Bit 0 of the frame is the flip; the bits above it are reversed and doubled to form the
    // shift. With 16 texels, frame bits 1, 2 and 3 are worth 8, 4 and 2, so frame 6 (bits 1 and 2)
    // shifts by 12. The pattern repeats after 16 frames, and the loop runs through it twice.
    const std::uint32_t shifts[16] = {0, 0, 8, 8, 4, 4, 12, 12, 2, 2, 10, 10, 6, 6, 14, 14};
    for (std::uint32_t frame = 0; frame < 32; ++frame) {
        EXPECT_EQ(FrameShift(Sequence(2, 7, frame)), shifts[frame % 16]) << frame;
        EXPECT_EQ(FrameFlip(Sequence(2, 7, frame)), frame % 2) << frame;
    }
    // Tile log2 1: twice bit 1; tile log2 0: neither shifts nor flips.
    const std::uint32_t small[4] = {0, 0, 2, 2};
    for (std::uint32_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(FrameShift(Sequence(1, 7, frame)), small[frame % 4]) << frame;
        EXPECT_EQ(FrameShift(Sequence(0, 7, frame)), 0u) << frame;
        EXPECT_EQ(FrameFlip(Sequence(0, 7, frame)), 0u) << frame;
    }
}

TEST(DiffuseGiSequences, TileOrderCases) {
    EXPECT_EQ(TileOrder(1, 0, 1), 2u);
    EXPECT_EQ(TileOrder(0, 1, 1), 3u);
    EXPECT_EQ(TileOrder(1, 1, 1), 1u);
    // Each bit pair contributes 2 * (x xor y) + y, and the lowest pair weighs most. For (3, 3)
    // both pairs are worth 1, so bit 0 gives 4 and bit 1 gives 1, together 5.
    EXPECT_EQ(TileOrder(3, 3, 2), 5u);
    EXPECT_EQ(TileOrder(7, 7, 0), 0u);
    // Every tile size orders its texels as a permutation.
    for (std::uint32_t bits = 1; bits <= 3; ++bits) {
        std::set<std::uint32_t> seen;
        for (std::uint32_t y = 0; y < (1u << bits); ++y)
            for (std::uint32_t x = 0; x < (1u << bits); ++x) seen.insert(TileOrder(x, y, bits));
        // The right number of distinct values together with the right largest value proves a
        // permutation of 0 to 4^bits - 1, with no gaps or repeats.
        EXPECT_EQ(seen.size(), 1u << (2 * bits));
        EXPECT_EQ(*seen.rbegin(), (1u << (2 * bits)) - 1);
    }
    // Only bits below n count; a wide order keeps the low terms of the 32-bit sum.
    EXPECT_EQ(TileOrder(0xFFu, 0u, 2), TileOrder(3u, 0u, 2));
    EXPECT_EQ(TileOrder(1u, 0u, 20), 0u);                 // bit 0 lands at 2^38
    EXPECT_EQ(TileOrder(1u << 19, 0u, 20), 2u);           // bit 19 lands at 2^0
    EXPECT_EQ(TileOrder(1u << 4, 1u << 4, 20), 1u << 30);  // bit 4 lands at 2^30
}

TEST(DiffuseGiSequences, StrataOfATileCoverEveryStratumOnceOverACycle) {
    struct Case {
        std::uint32_t tileLog2;
        std::uint32_t cycle;
        std::uint64_t firstFrame;
    };
    // The first frames include ones that are not multiples of the cycle, such as 1000 with cycle
    // 7, so coverage must hold for a window starting in mid-cycle.
    const Case cases[] = {{0, 7, 0}, {1, 7, 3}, {2, 7, 0}, {2, 7, 1000}, {3, 64, 5}, {2, 1, 9}};
    for (const Case& c : cases) {
        const std::uint32_t edge = 1u << c.tileLog2;
        const std::uint32_t strata = StratumCount(Sequence(c.tileLog2, c.cycle));
        std::vector<int> hits(strata, 0);
        for (std::uint64_t f = c.firstFrame; f < c.firstFrame + c.cycle; ++f) {
            const RotationSequence s = Sequence(c.tileLog2, c.cycle, f);
            for (std::uint32_t y = 0; y < edge; ++y)
                for (std::uint32_t x = 0; x < edge; ++x) {
                    const std::uint32_t index = StratumIndex(s, x + 3 * edge, y + 5 * edge);
                    // This has to abort the test, because the index is used to address hits on the
                    // next line.
                    ASSERT_LT(index, strata);
                    ++hits[index];
                    // The tile repeats across the screen.
                    EXPECT_EQ(index, StratumIndex(s, x, y));
                }
        }
        for (std::uint32_t i = 0; i < strata; ++i) EXPECT_EQ(hits[i], 1) << "tile " << c.tileLog2 << " stratum " << i;
    }
    // Without a tile the index is the frame within the cycle.
    EXPECT_EQ(StratumIndex(Sequence(0, 7, 23), 11, 13), 2u);
}

TEST(DiffuseGiSequences, LatticeMultiplierMatchesABruteForceUpTo4096) {
    const gi_test::ReferenceOutput reference = gi_test::RunReference("lattice_multiplier_reference.py", "4096");
    // A failed script stops the test here and prints its output; otherwise the row count below
    // would fail without saying why.
    ASSERT_EQ(reference.status, 0) << reference.text;
    const auto rows = gi_test::NumberRows(reference.text);
    ASSERT_EQ(rows.size(), 4096u);
    for (const auto& row : rows) {
        // Both columns, n and its multiplier, must exist before they are indexed.
        ASSERT_EQ(row.size(), 2u);
        const auto n = static_cast<std::uint32_t>(row[0]);
        EXPECT_EQ(LatticeMultiplier(n), static_cast<std::uint32_t>(row[1])) << "n " << n;
    }
}

}  // namespace
