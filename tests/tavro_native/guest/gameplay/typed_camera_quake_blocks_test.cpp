/*
 * Checks the camera quake callbacks, which work in two halves. The first half counts the request
 * down, puts two factors in s0 and s1, keeps the return value as pending and sends r15 to the
 * apply routine; the second runs at the caller's return address, hands the pending value back in
 * r0 and clears it. A logical step computes the factors and caches them by slot, while an
 * intermediate step takes them from that cache. The halves must run in this order, because a
 * return with nothing pending is declined.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kRequest1 = 0x5A543C + 36;  // slot 1
constexpr std::uint32_t kOutput = kData + 0x100;
constexpr std::uint32_t kSineTable = kData + 0x1000;

class TypedQuakeBlocks : public TypedBlocks {
protected:
    void SetUp() override {
        TypedBlocks::SetUp();
        SetWord(0x2CFCDC, kSineTable);
        SetFloat(0x2CFCD8, 0.0f);  // no interpolation inside a row: the row's own sine
        // With 0.5 in all 256 rows the sine is 0.5 whatever angle the request yields.
        for (std::uint32_t row = 0; row < 256; ++row) {
            SetFloat(kSineTable + 16 * row, 0.5f);
        }
        SetWord(0x50C0C4, 0);
    }

    // Fills slot 1 and sets the registers a callback starts with: request in r0, output in r1 and
    // return address 0x4788DC in r14. A completed quake leaves its result in r0, so call this
    // again before the next callback.
    void Request(std::uint8_t type, std::int16_t countdown, std::int16_t duration = 10) {
        SetHalf(kRequest1 + 0x00, 0x1234);
        SetHalf(kRequest1 + 0x02, static_cast<std::uint16_t>(duration));
        SetWord(kRequest1 + 0x04, 0xABCD);
        SetByte(kRequest1 + 0x08, type);
        SetHalf(kRequest1 + 0x18, 4);
        SetHalf(kRequest1 + 0x1C, static_cast<std::uint16_t>(countdown));
        state.r[0] = kRequest1;
        state.r[1] = kOutput;
        state.r[14] = 0x4788DC;
    }
};

TEST_F(TypedQuakeBlocks, LogicalStepCallsTheApplyRoutineAndTheReturnCompletesIt) {
    const auto logical = Step(true);
    Request(1, 5);
    ASSERT_TRUE(Run(0x15F2CC, &logical));
    EXPECT_EQ(state.r[15], 0x369D44u);
    EXPECT_EQ(state.r[14], 0x4788DCu);
    EXPECT_EQ(Half(kRequest1 + 0x1C), 4u);
    // Type 1: first = sine, second = sine x one random value.
    const std::uint32_t seed = 1013904223u;
    // The top 23 bits of the seed become the mantissa of a float in [1, 2), and subtracting 1
    // gives a value in [0, 1). Here that is about 0.236, so the second factor is about 0.118.
    const float random = std::bit_cast<float>((seed >> 9) | 0x3F800000u) - 1.0f;
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[1]), 0.5f * random);
    EXPECT_EQ(Word(0x50C0C4), seed);
    EXPECT_EQ(Word(0x50C0C8), (seed >> 9) | 0x3F800000u);
    const auto transient = GetTavroTypedGameplayTransientState();
    EXPECT_TRUE(transient.quakePendingReturn.pending);
    EXPECT_EQ(transient.quakePendingReturn.value, 4);
    EXPECT_TRUE(transient.quakeSignals[1].present);
    EXPECT_EQ(transient.quakeSignals[1].countdown, 4u);

    ASSERT_TRUE(Run(0x4788DC, &logical));
    EXPECT_EQ(state.r[0], 4u);
    EXPECT_EQ(state.r[15], 0x478904u);
    EXPECT_FALSE(GetTavroTypedGameplayTransientState().quakePendingReturn.pending);
    // Nothing pending any more: the title's code runs the return.
    EXPECT_FALSE(Run(0x4788DC, &logical));

    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_quake_callback_calls, 1u);
    EXPECT_EQ(s.camera_quake_logical_advances, 1u);
    EXPECT_EQ(s.camera_quake_random_samples, 1u);
    EXPECT_EQ(s.camera_quake_helper_dispatches, 1u);
    EXPECT_EQ(s.camera_quake_return_dispatches, 1u);
    // The return half adds to calls but not to camera_calls, hence 2 against 1.
    EXPECT_EQ(s.camera_calls, 1u);
    EXPECT_EQ(s.calls, 2u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedQuakeBlocks, IntermediateStepReusesTheCachedFactorsOrReturnsOnAMiss) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    Request(3, 5);  // type 3: sine x (countdown / duration), no random value
    ASSERT_TRUE(Run(0x1344F0, &logical));
    // The factor uses the countdown before it is lowered: 0.5 x 5 / 10 = 0.25. The cache entry
    // carries the lowered value, 4.
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), 0.25f);
    ASSERT_TRUE(Run(0x4788DC, &logical));

    // Cleared so that the 0.25 below can come from the cache alone; computing it afresh at
    // countdown 4 would give 0.5 x 4 / 10 = 0.2.
    state.vfp[0] = state.vfp[1] = 0;
    Request(3, 4);
    ASSERT_TRUE(Run(0x1344F0, &intermediate));
    EXPECT_EQ(state.r[15], 0x369D44u);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), 0.25f);
    EXPECT_EQ(Half(kRequest1 + 0x1C), 4u);
    ASSERT_TRUE(Run(0x4788DC, &intermediate));

    Request(3, 3);  // the cache holds count-down 4: a miss returns at once
    ASSERT_TRUE(Run(0x1344F0, &intermediate));
    EXPECT_EQ(state.r[15], 0x478904u);
    EXPECT_EQ(state.r[0], 3u);
    EXPECT_EQ(Word(0x50C0C4), 0u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_quake_signal_reuses, 1u);
    EXPECT_EQ(s.camera_quake_signal_cache_misses, 1u);
    // The hit and the miss both count as holds, since neither lowers the countdown.
    EXPECT_EQ(s.camera_quake_intermediate_holds, 2u);
    EXPECT_EQ(s.camera_quake_random_samples, 0u);
}

TEST_F(TypedQuakeBlocks, WrongTypeMissingTimeOrReadOnlyOutputDeclinesAndWritesNothing) {
    const auto logical = Step(true);
    Request(2, 5);
    const GuestState before = state;
    EXPECT_FALSE(Run(0x15F2CC, &logical));  // the type-1 callback
    EXPECT_FALSE(Run(0x144EE8, nullptr));
    state.r[1] = kReadOnly + 0x10;  // the output must be writable
    EXPECT_FALSE(Run(0x144EE8, &logical));
    EXPECT_EQ(state.r[15], before.r[15]);
    EXPECT_EQ(Half(kRequest1 + 0x1C), 5u);
    EXPECT_FALSE(GetTavroTypedGameplayTransientState().quakePendingReturn.pending);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_quake_failures, 3u);
    EXPECT_EQ(s.retained_aot_fallbacks, 3u);
    EXPECT_EQ(s.calls, 0u);
}

TEST_F(TypedQuakeBlocks, ExpiredQuakeReturnsZeroWithoutTheApplyRoutine) {
    const auto logical = Step(true);
    Request(4, 0);
    ASSERT_TRUE(Run(0x15F25C, &logical));
    EXPECT_EQ(state.r[0], 0u);
    EXPECT_EQ(state.r[15], 0x4788E4u);
    EXPECT_NE(state.cpsr & 0x40000000u, 0u);
    // The countdown stays at 0 instead of wrapping to 0xFFFF, and no second half is needed: the
    // run already counts as a return dispatch.
    EXPECT_EQ(Half(kRequest1 + 0x1C), 0u);
    EXPECT_EQ(GetTavroTypedGameplayStats().camera_quake_return_dispatches, 1u);
}

}  // namespace
}  // namespace TavroNativeGame
