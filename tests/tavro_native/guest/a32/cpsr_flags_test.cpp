#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/cpsr_flags.h"

namespace {

using namespace tavro::recomp::a32;

// Values where a flag changes (zero, the sign boundary, the carry boundary, one either side of
// them) and random ones.
std::vector<std::uint32_t> FlagBoundaryValues() {
    std::vector<std::uint32_t> values = {0u,          1u,          2u,          0x7FFFFFFEu, 0x7FFFFFFFu,
                                         0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x12345678u};
    std::mt19937 random(125u);
    for (int i = 0; i < 200; ++i) values.push_back(static_cast<std::uint32_t>(random()));
    return values;
}

// The flags of a + b + carry as the add-with-carry step defines them, alone in bits 31-28.
std::uint32_t ReferenceFlags(std::uint32_t a, std::uint32_t b, bool carry) {
    return WithNZCV(0, AddWithCarry(a, b, carry));
}

TEST(ArithmeticFlags, AddAndSubtractGiveTheValueAndFlagsOfTheAddWithCarryStep) {
    // Every pair of the values where a flag changes (zero, the sign boundary, the carry boundary,
    // one either side of them) and random pairs: each flag alone and together.
    const std::vector<std::uint32_t> values = FlagBoundaryValues();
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

template <unsigned Cond>
void ExpectCompareGivesFlagsAndCondition(const std::vector<std::uint32_t>& values) {
    for (const std::uint32_t a : values) {
        for (const std::uint32_t b : values) {
            bool holds = false;
            const std::uint32_t flags = CompareFlags<Cond>(a, b, &holds);
            std::uint32_t unused = 0;
            ASSERT_EQ(flags, ArithmeticFlags<true>(a, b, &unused)) << Cond << ": " << a << " - " << b;
            ASSERT_EQ(holds, ConditionPassed(Cond, flags)) << Cond << ": " << a << " - " << b;
        }
    }
}

template <std::size_t... C>
void ExpectEveryCondition(const std::vector<std::uint32_t>& values, std::index_sequence<C...>) {
    (ExpectCompareGivesFlagsAndCondition<C>(values), ...);
}

TEST(CompareFlags, EachConditionReadAfterTheCompareIsTheConditionOfItsFlags) {
    // Equal operands and the sign and carry boundaries are where HI and HS, GT and GE, and the
    // signed and unsigned conditions part.
    ExpectEveryCondition(FlagBoundaryValues(), std::make_index_sequence<14>{});
}

}  // namespace
