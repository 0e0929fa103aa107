/*
 * Checks a 3x4 matrix product computed in software on raw float bit patterns, with the rounding
 * mode taken from a control word and the exception flags returned separately. Inputs are written
 * as ordinary floats, converted to bits and multiplied, and the results are mostly compared bit
 * for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "tavro_native/guest/auxiliary/soft_mtx3x4_multiply.h"

namespace {

using namespace TavroNativeGame;

// Values are listed row by row, four to a row, so element (row, column) sits at index 4 * row +
// column.
Mtx3x4Bits FromFloats(const std::array<float, 12>& values) {
    Mtx3x4Bits bits{};
    for (int i = 0; i < 12; ++i) bits[i] = std::bit_cast<std::uint32_t>(values[i]);
    return bits;
}

TEST(SoftMtx3x4MultiplyTest, IdentityReturnsTheOtherMatrix) {
    const Mtx3x4Bits identity = FromFloats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    std::mt19937 random(7);
    // The range leaves out zero, because adding +0 to -0 gives +0 and the bit comparison could
    // then fail on the sign.
    std::uniform_real_distribution<float> value(0.01f, 1000.0f);
    for (int trial = 0; trial < 100; ++trial) {
        std::array<float, 12> b{};
        for (float& v : b) v = (random() & 1) ? value(random) : -value(random);
        Mtx3x4Bits out{};
        // Starting from 0xFF shows that the call replaces the old flags instead of adding to them.
        std::uint32_t flags = 0xFF;
        ComputeSoftMtx3x4Multiply(identity, FromFloats(b), 0, &out, &flags);
        EXPECT_EQ(out, FromFloats(b));
        EXPECT_EQ(flags, 0u);
    }
}

TEST(SoftMtx3x4MultiplyTest, ComposesAffineTransformsBAppliedFirst) {
    // a scales by 2 and moves by (1, 2, 3); b moves by (10, 20, 30): a*b moves by 2*(10,20,30)+(1,2,3).
    const Mtx3x4Bits a = FromFloats({2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3});
    const Mtx3x4Bits b = FromFloats({1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30});
    Mtx3x4Bits out{};
    std::uint32_t flags = 0;
    ComputeSoftMtx3x4Multiply(a, b, 0, &out, &flags);
    EXPECT_EQ(out, FromFloats({2, 0, 0, 21, 0, 2, 0, 42, 0, 0, 2, 63}));
    EXPECT_EQ(flags, 0u);
}

TEST(SoftMtx3x4MultiplyTest, RoundsEveryStepAndCollectsFlags) {
    // 1/3 (rounded up) times 3 is just above 1: to nearest it rounds to 1, toward +infinity above.
    const float third = 1.0f / 3.0f;
    // Only the first row uses the fraction, so element 0 becomes the sum of three rounded products
    // of third and 3.
    const Mtx3x4Bits a = FromFloats({third, third, third, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    const Mtx3x4Bits b = FromFloats({3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0});
    Mtx3x4Bits nearest{};
    Mtx3x4Bits upward{};
    std::uint32_t flags_nearest = 0;
    std::uint32_t flags_upward = 0;
    ComputeSoftMtx3x4Multiply(a, b, 0, &nearest, &flags_nearest);
    // Bit 22 alone selects rounding toward plus infinity in the FPSCR layout; zero selects
    // rounding to nearest.
    ComputeSoftMtx3x4Multiply(a, b, 1u << 22, &upward, &flags_upward);
    EXPECT_EQ(flags_nearest & 0x10u, 0x10u);  // inexact
    EXPECT_EQ(flags_upward & 0x10u, 0x10u);
    // Host float arithmetic rounds each step to nearest, as the guest does by default.
    const float step = third * 3.0f;
    // The sum runs from left to right, since another grouping could round differently.
    const float n = (step + third * 3.0f) + third * 3.0f;
    EXPECT_EQ(nearest[0], std::bit_cast<std::uint32_t>(n));
    EXPECT_GT(std::bit_cast<float>(upward[0]), 3.0f);
    // Overflow of a product raises OFC.
    const Mtx3x4Bits big = FromFloats({3e38f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    std::uint32_t flags_big = 0;
    // The output matrix may be null when only the flags are wanted. The product 3e38 * 3e38 is far
    // above the largest float, about 3.4e38.
    ComputeSoftMtx3x4Multiply(big, big, 0, nullptr, &flags_big);
    EXPECT_EQ(flags_big & 0x04u, 0x04u);
}

}  // namespace
