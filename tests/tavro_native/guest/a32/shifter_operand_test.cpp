// The value-only shifter operand (used where no carry-out is taken) against the full decoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "tavro_native/guest/a32/shifter_operand.h"

namespace {

using namespace tavro::recomp::a32;

TEST(ShifterOperand, ValueAloneMatchesTheFullDecoding) {
    // The fixed seed repeats the same sequence on every run, so a reported word can be reproduced.
    std::mt19937 random(2);
    GuestState state;
    int failures = 0;
    // Stops after 20 mismatches so that one broken shift form does not flood the log.
    for (int i = 0; i < 200000 && failures < 20; ++i) {
        for (auto& r : state.r) {
            // small values as shift amounts, edge values as operands
            const std::uint32_t pick = random() % 4;
            // A quarter of the registers hold 0 to 69, which covers amounts around and beyond 32.
            // Another quarter hold a single set bit, from 0x80000000 down to 1.
            r = pick == 0   ? random() % 70
                : pick == 1 ? 0x80000000u >> (random() % 32)
                            : static_cast<std::uint32_t>(random());
        }
        // Randomises N, Z, C and V; carry matters because rotate with extend shifts it into the
        // value.
        state.cpsr = static_cast<std::uint32_t>(random()) & 0xF0000000u;
        const auto raw = static_cast<std::uint32_t>(random());
        const std::uint32_t pc = static_cast<std::uint32_t>(random()) & ~3u;
        const std::uint32_t want = DecodeOperand2(raw, pc, state).value;
        const std::uint32_t got = DecodeOperand2Value(raw, pc, state);
        if (got != want) {
            ++failures;
            ADD_FAILURE() << std::hex << "word " << raw << " cpsr " << state.cpsr << ": got " << got << ", want "
                          << want;
        }
    }
}

}  // namespace
