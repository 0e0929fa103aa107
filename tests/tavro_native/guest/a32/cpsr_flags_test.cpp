#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tavro_native/guest/a32/cpsr_flags.h"

namespace {

using namespace tavro::recomp::a32;

// The flags of a + b + carry as the add-with-carry step defines them, alone in bits 31-28.
std::uint32_t ReferenceFlags(std::uint32_t a, std::uint32_t b, bool carry) {
    return WithNZCV(0, AddWithCarry(a, b, carry));
}

TEST(ArithmeticFlags, AddAndSubtractGiveTheValueAndFlagsOfTheAddWithCarryStep) {
    // Every pair of the values where a flag changes (zero, the sign boundary, the carry boundary,
    // one either side of them) and random pairs: each flag alone and together.
    std::vector<std::uint32_t> values = {0u,          1u,          2u,          0x7FFFFFFEu, 0x7FFFFFFFu,
                                         0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x12345678u};
    std::mt19937 random(125u);
    for (int i = 0; i < 200; ++i) values.push_back(static_cast<std::uint32_t>(random()));
    // per operation (add, subtract), the flags some pair set and some pair cleared: all of them
    std::uint32_t set[2] = {};
    std::uint32_t cleared[2] = {};
    for (const std::uint32_t a : values) {
        for (const std::uint32_t b : values) {
            std::uint32_t sum = 0;
            std::uint32_t difference = 0;
            const std::uint32_t addFlags = ArithmeticFlags<false>(a, b, &sum);
            const std::uint32_t subtractFlags = ArithmeticFlags<true>(a, b, &difference);
            ASSERT_EQ(sum, a + b) << a << " + " << b;
            ASSERT_EQ(addFlags, ReferenceFlags(a, b, false)) << a << " + " << b;
            ASSERT_EQ(difference, a - b) << a << " - " << b;
            ASSERT_EQ(subtractFlags, ReferenceFlags(a, ~b, true)) << a << " - " << b;
            set[0] |= addFlags;
            set[1] |= subtractFlags;
            cleared[0] |= ~addFlags;
            cleared[1] |= ~subtractFlags;
        }
    }
    for (int operation = 0; operation < 2; ++operation) {
        EXPECT_EQ(set[operation], kCpsrNZCV);
        EXPECT_EQ(cleared[operation] & kCpsrNZCV, kCpsrNZCV);
    }
}

}  // namespace
