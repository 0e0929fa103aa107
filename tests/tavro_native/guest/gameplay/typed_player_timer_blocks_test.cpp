/*
 * Checks the player timer blocks and a few player queries by running single blocks from the middle
 * of title functions. The fixture loads the registers that the surrounding code would have
 * prepared, and each test sets the timer bytes, picks a time step and calls Run. Step(true) stands
 * for a title frame and Step(false) for an extra step in between, on which most timers here must
 * hold. Flags and r15 are checked as well as the timers, because the title code that follows
 * branches on them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kPlayer = kData + 0x4000;
// Selects N, Z, C and V. V has no constant of its own, so an exact comparison under this mask also
// demands that V is clear.
constexpr std::uint32_t kFlagsMask = 0xF0000000u;
constexpr std::uint32_t kN = 0x80000000u;
constexpr std::uint32_t kZ = 0x40000000u;
constexpr std::uint32_t kC = 0x20000000u;

// Prepares what the blocks expect on entry: r4, r5 and r6 at the player and at 0x1000 and 0x2000
// beyond it, and a pointer in the stack word at 0x40. The stack pointer is lowered first, because
// that word is above it and must still fall inside the stack.
class TypedPlayerTimers : public TypedBlocks {
protected:
    void SetUp() override {
        TypedBlocks::SetUp();
        state.r[13] = kStackTop - 0x100;
        state.r[4] = kPlayer;
        state.r[5] = kPlayer + 0x1000;
        state.r[6] = kPlayer + 0x2000;
        SetWord(state.r[13] + 0x40, kPlayer + 0x2400);
    }
};

TEST_F(TypedPlayerTimers, CommonCountdownsStepPerTitleFrameExceptTheThird) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    SetByte(kPlayer + 0x247E, 3);
    SetByte(kPlayer + 0x227A, 0);
    SetByte(kPlayer + 0x249F, 5);
    SetByte(kPlayer + 0x2482, 1);
    // Bit 29 decides the exit. While it is set the block leaves for 0x250BB4 with Z clear, and
    // once it is cleared below the exit becomes 0x250BE4 with Z set.
    SetWord(kPlayer + 0x1710, (1u << 25) | (1u << 29));
    state.r[10] = kData;
    ASSERT_TRUE(Run(0x250B50, &intermediate));
    EXPECT_EQ(Byte(kPlayer + 0x247E), 3u);
    EXPECT_EQ(Byte(kPlayer + 0x249F), 4u);  // runs every step
    EXPECT_EQ(state.r[15], 0x250BB4u);
    EXPECT_EQ(state.cpsr & kZ, 0u);
    EXPECT_EQ(Word(state.r[13] + 0x3C), kData + 0x208C);
    EXPECT_EQ(state.r[1], kData + 0x208C);

    SetWord(kPlayer + 0x1710, 1u << 25);
    ASSERT_TRUE(Run(0x250B50, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x247E), 2u);
    EXPECT_EQ(Byte(kPlayer + 0x2482), 0u);
    EXPECT_EQ(Byte(kPlayer + 0x249F), 3u);
    EXPECT_EQ(state.r[15], 0x250BE4u);
    EXPECT_NE(state.cpsr & kZ, 0u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.common_countdown_block_calls, 2u);
    // The bytes at 0x247E and 0x2482 each step once on the title frame and hold once on the other
    // step, which gives 2 and 2. The byte at 0x227A is already zero and counts in neither. The one
    // at 0x249F goes 5, 4, 3 over both steps.
    EXPECT_EQ(s.common_countdown_logical_field_advances, 2u);
    EXPECT_EQ(s.common_countdown_logical_field_intermediate_holds, 2u);
    EXPECT_EQ(s.fairy_revive_grace_timer_advances, 2u);
    EXPECT_EQ(s.player_calls, 2u);
}

TEST_F(TypedPlayerTimers, InvincibilityHoldsForListedActionsAndCountsTowardZero) {
    const auto logical = Step(true);
    // The action word at 0x1708 is compared with these four words in turn. Action 12 stops at the
    // third, so r2 holds 12, Z and C are set and the timer stays at 5. Action 99 matches none, so
    // r2 ends at 13 and the timer drops to 4.
    SetWord(0x251314, 10);
    SetWord(0x251318, 11);
    SetWord(0x25131C, 12);
    SetWord(0x251320, 13);
    SetWord(kPlayer + 0x1708, 12);
    SetByte(kPlayer + 0x2488, 5);
    ASSERT_TRUE(Run(0x250BE4, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x2488), 5u);
    EXPECT_EQ(state.r[0], 12u);
    EXPECT_EQ(state.r[2], 12u);
    EXPECT_EQ(state.cpsr & kFlagsMask, kZ | kC);
    EXPECT_EQ(state.r[15], 0x250C30u);

    SetWord(kPlayer + 0x1708, 99);
    ASSERT_TRUE(Run(0x250BE4, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x2488), 4u);
    EXPECT_EQ(state.r[0], 4u);
    EXPECT_EQ(state.r[2], 13u);  // every word was compared

    // The byte is signed, so a negative timer counts up towards zero: 0xFD is -3 and becomes 0xFE,
    // or -2. Comparing -3 with 0 gives N and C, and r1 holds the old value with its sign extended.
    SetByte(kPlayer + 0x2488, 0xFD);  // -3
    ASSERT_TRUE(Run(0x250BE4, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x2488), 0xFEu);
    EXPECT_EQ(state.cpsr & kFlagsMask, kN | kC);
    EXPECT_EQ(state.r[1], 0xFFFFFFFDu);
    EXPECT_EQ(GetTavroTypedGameplayStats().invincibility_timer_positive_action_holds, 1u);
}

TEST_F(TypedPlayerTimers, DamageRunTimerCallsTheTitleRoutineAndChecksItsFlags) {
    const auto logical = Step(true);
    SetByte(kPlayer + 0x227C, 2);
    state.r[10] = 0x1234;
    state.r[0] = 0x1234;
    state.r[1] = kPlayer;
    state.cpsr = kC;
    ASSERT_TRUE(Run(0x250C30, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x227C), 1u);
    EXPECT_EQ(state.r[15], 0x3C45F4u);
    EXPECT_EQ(state.r[14], 0x250C4Cu);
    // The timer byte is 1, but Z says it is zero. The block must not act on flags that disagree
    // with memory, so it declines, leaves the byte alone and counts a fallback.
    state.cpsr = kZ | kC;  // Z claims a zero timer
    EXPECT_FALSE(Run(0x250C30, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x227C), 1u);
    EXPECT_EQ(GetTavroTypedGameplayStats().retained_aot_fallbacks, 1u);
}

// One step of the attention counter: the byte before, whether a title frame runs, the byte
// afterwards and the flags left by the comparison with 254.
struct AttentionCase {
    std::uint8_t counter;
    bool logical;
    std::uint8_t after;
    std::uint32_t flags;
};

TEST_F(TypedPlayerTimers, AttentionPersistenceComparesWithTheLimit) {
    const AttentionCase cases[] = {
        {10, true, 11, kN}, {253, true, 254, kZ | kC}, {254, true, 254, kC}, {255, true, 0, kN}, {254, false, 254, kZ | kC},
    };
    for (const AttentionCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.counter));
        const auto time = Step(c.logical);
        SetByte(kPlayer + 0x174F, c.counter);
        ASSERT_TRUE(Run(0x25101C, &time));
        EXPECT_EQ(Byte(kPlayer + 0x174F), c.after);
        EXPECT_EQ(state.r[0], c.after);
        EXPECT_EQ(state.cpsr & kFlagsMask, c.flags);
        EXPECT_EQ(state.r[15], 0x251044u);
    }
    // Only the 254 case on a title frame counts as a saturation hold. The last case keeps 254
    // because no step is due.
    EXPECT_EQ(GetTavroTypedGameplayStats().attention_persistence_saturation_holds, 1u);
}

TEST_F(TypedPlayerTimers, RandomTurnTimerExpiresAndRefreshesOnlyOnTitleFrames) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    SetHalf(kPlayer + 0x02, 1);
    state.r[3] = 1;
    ASSERT_TRUE(Run(0x25344C, &intermediate));
    EXPECT_EQ(state.r[15], 0x25346Cu);
    ASSERT_TRUE(Run(0x25344C, &logical));
    EXPECT_EQ(Half(kPlayer + 0x02), 0u);
    EXPECT_EQ(state.r[15], 0x253460u);
    EXPECT_EQ(state.r[3], 0u);
    // The timer has run out, but between title frames the block must skip the random number
    // routine and leave for 0x2534A0. Calling it there would draw more random numbers than the
    // title does and change the later ones.
    ASSERT_TRUE(Run(0x253460, &intermediate));
    EXPECT_EQ(state.r[15], 0x2534A0u);
    ASSERT_TRUE(Run(0x253460, &logical));
    EXPECT_EQ(state.r[15], 0x3702C8u);
    EXPECT_EQ(state.r[14], 0x253468u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.random_turn_timer_decrement_block_calls, 2u);
    EXPECT_EQ(s.random_turn_timer_refresh_block_calls, 2u);
    EXPECT_EQ(s.random_turn_timer_rng_dispatches, 1u);
    EXPECT_EQ(s.random_turn_timer_rng_intermediate_suppressions, 1u);
}

TEST_F(TypedPlayerTimers, DamageFlickerLimitsTheStep) {
    const auto logical = Step(true);
    // This block finds the timer through r5 at 0x2000 beyond the player, not at the 0x1000 that
    // SetUp loads.
    state.r[5] = kPlayer + 0x2000;
    SetByte(kPlayer + 0x227B, 250);
    // The step in r11 is kept between 8 and 40. A step of 3 becomes 8, so r0 is 258 and the byte
    // keeps 2, and a step of 100 becomes 40, so the byte goes from 2 to 42.
    state.r[11] = 3;
    ASSERT_TRUE(Run(0x4BF6D8, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x227B), 2u);  // 250 + 8, eight bits
    EXPECT_EQ(state.r[0], 258u);
    EXPECT_EQ(state.r[11], 8u);
    EXPECT_NE(state.cpsr & kN, 0u);
    state.r[11] = 100;
    ASSERT_TRUE(Run(0x4BF6D8, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x227B), 42u);
    EXPECT_EQ(state.r[15], 0x4BF6F8u);
}

TEST_F(TypedPlayerTimers, WeaponTipComboScalesTheOutput) {
    const auto logical = Step(true);
    SetFloat(0x313CC0, 0.5f);
    SetFloat(0x313CC4, 1.0f);
    SetByte(kPlayer + 0x2229, 3);
    state.r[0] = kPlayer + 0x2000;
    state.r[1] = 3;
    state.r[2] = kData + 0x100;
    state.vfp[0] = std::bit_cast<std::uint32_t>(2.0f);
    ASSERT_TRUE(Run(0x313C48, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x2229), 4u);
    EXPECT_EQ(state.r[0], 5u);
    // The stored counter goes from 3 to 4, and the scale uses one more than that, the 5 in r0: 2 *
    // (1 + 5 * 0.5) = 7.
    EXPECT_EQ(std::bit_cast<float>(Word(kData + 0x100)), 2.0f * (1.0f + 5.0f * 0.5f));
    EXPECT_EQ(state.r[15], 0x313C74u);
    state.r[0] = kPlayer + 0x2000;
    state.r[1] = 4;
    // The output cannot be written, so the counter must stay at 4 as well. If it moved to 5 first,
    // the title's code would advance it a second time.
    state.r[2] = kReadOnly;
    EXPECT_FALSE(Run(0x313C48, &logical));
    EXPECT_EQ(Byte(kPlayer + 0x2229), 4u);
    EXPECT_EQ(GetTavroTypedGameplayStats().write_failures, 1u);
}

TEST_F(TypedPlayerTimers, QueriesReturnToTheCaller) {
    // Height: the age word selects the first age height.
    SetWord(kPlayer + 0x1710, 1u << 23);
    SetWord(0x367F28, kData + 0x800);
    SetWord(kData + 0x804, 1);
    SetFloat(0x367F20, 10.0f);
    SetFloat(0x367F24, 20.0f);
    SetFloat(0x367F2C, 1.0f);
    SetFloat(0x367F30, 2.0f);
    state.r[0] = kPlayer;
    ASSERT_TRUE(Run(0x367EF0, nullptr));
    // 20 from 0x367F24 plus 1 from 0x367F2C. The other pairings of these four constants would give
    // 11, 12 or 22, so the sum shows which two were chosen.
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), 21.0f);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[15], 0x00123456u);

    // Cutscene mode: a talk state is enough.
    const std::uint32_t play = kData + 0x9000;
    SetWord(play + 0x20AC, kPlayer);
    SetByte(kPlayer + 0x12BC, 1);
    SetWord(0x36A830, 0x20000080);
    // Clearing the flag word leaves the byte at 0x12BC as the reason for the answer 1. It also
    // lets the lock-on check below expect exactly 0x10 in the same word.
    SetWord(kPlayer + 0x1710, 0);
    state.r[0] = play;
    ASSERT_TRUE(Run(0x36A7A0, nullptr));
    EXPECT_EQ(state.r[0], 1u);

    // Lock-on: a hostile target sets bit 4.
    const std::uint32_t target = kData + 0xA000;
    SetWord(kPlayer + 0x16F8, target);
    SetWord(target + 4, 5);
    SetFloat(0x3495DC, 1.0f);
    state.r[0] = kPlayer;
    ASSERT_TRUE(Run(0x349574, nullptr));
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(Word(kPlayer + 0x1710), 0x10u);
    EXPECT_EQ(GetTavroTypedGameplayStats().player_calls, 3u);
}

}  // namespace
}  // namespace TavroNativeGame
