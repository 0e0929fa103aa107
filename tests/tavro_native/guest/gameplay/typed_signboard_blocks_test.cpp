/*
 * Runs typed blocks at three guest addresses, one for a draw gate ramp and two for the axes of an
 * oscillator, and checks the guest memory, registers and statistics they leave. Each test first
 * puts the actor's fields in memory and matching values in registers and flags, because a block's
 * context is spread over both. Run then either carries out the block and moves r15 to its exit
 * address, or returns false and counts a fallback. Statistics add up over the runs within one
 * test, as the fixture resets them in SetUp.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kActor = kData + 0x4000;
// Flags as an ARM compare with zero leaves them: C is set because subtracting zero never borrows,
// and Z joins it when the value itself was zero.
constexpr std::uint32_t kCpsrZC = 0x60000000u;
constexpr std::uint32_t kCpsrC = 0x20000000u;

class TypedSignboardBlocks : public TypedBlocks {
protected:
    void SetUp() override {
        // The base set-up has to come first: it gives r4 a filler value, which the next line
        // replaces with the actor's address.
        TypedBlocks::SetUp();
        state.r[4] = kActor;
        state.r[5] = kActor + 0x100;
        state.r[7] = 0;
    }
};

// One ramp step. The first two fields go into the actor, value_after is the halfword stored back,
// and shown is the full 32-bit r1, which can differ from it.
struct RampCase {
    std::int16_t timer;
    std::int16_t value;
    std::int16_t value_after;
    std::uint32_t shown;
    bool clamped;
};

TEST_F(TypedSignboardBlocks, DrawGateRampRisesFallsAndClamps) {
    const auto logical = Step(true);
    // Timer 12 rises and timer 5 falls. 0 + 255 lands exactly on the limit and is no clamp, 250 +
    // 255 = 505 is cut to 255 in memory and in r1, and 30 - 65 = -35 is stored as 0 while r1 keeps
    // 0xFFFFFFDD.
    const RampCase cases[] = {
        {12, 0, 255, 255, false},  // rising by 255
        {12, 250, 255, 255, true},
        {5, 100, 35, 35, false},     // falling by 65
        {5, 30, 0, 0xFFFFFFDDu, true},  // falls below 0: the value clamps, the shown value stays raw
    };
    std::uint64_t clamps = 0;
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.value);
        SetHalf(kActor + 0x1EE, static_cast<std::uint16_t>(c.timer));
        SetHalf(kActor + 0x1F0, static_cast<std::uint16_t>(c.value));
        state.r[0] = static_cast<std::uint32_t>(c.timer);
        ASSERT_TRUE(Run(0x22C93C, &logical));
        EXPECT_EQ(Half(kActor + 0x1EE), static_cast<std::uint16_t>(c.timer - 1));
        EXPECT_EQ(static_cast<std::int16_t>(Half(kActor + 0x1F0)), c.value_after);
        EXPECT_EQ(state.r[0], static_cast<std::uint32_t>(c.timer - 1));
        EXPECT_EQ(state.r[1], c.shown);
        EXPECT_EQ(state.r[15], 0x22C984u);
        clamps += c.clamped ? 1 : 0;
    }
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_draw_gate_ramp_increase_steps, 2u);
    EXPECT_EQ(s.plaskit_draw_gate_ramp_decrease_steps, 2u);
    EXPECT_EQ(s.plaskit_draw_gate_ramp_clamps, clamps);
    EXPECT_EQ(s.plaskit_draw_gate_ramp_logical_advances, 4u);
}

// Between title frames the block still succeeds and reports the current timer and value in r0 and
// r1, but the timer stays at 12. With r7 set to 1 the same call is declined, so one held pass and
// one fallback are counted.
TEST_F(TypedSignboardBlocks, DrawGateRampHoldsBetweenTitleFramesAndDeclinesOnABadContext) {
    const auto intermediate = Step(false);
    SetHalf(kActor + 0x1EE, 12);
    SetHalf(kActor + 0x1F0, 100);
    state.r[0] = 12;
    ASSERT_TRUE(Run(0x22C93C, &intermediate));
    EXPECT_EQ(Half(kActor + 0x1EE), 12u);
    EXPECT_EQ(state.r[0], 12u);
    EXPECT_EQ(state.r[1], 100u);
    state.r[7] = 1;
    EXPECT_FALSE(Run(0x22C93C, &intermediate));
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_draw_gate_ramp_inactive_passes, 1u);
    EXPECT_EQ(s.plaskit_draw_gate_ramp_intermediate_holds, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

class TypedOscillator : public TypedSignboardBlocks {
protected:
    void SetUp() override {
        TypedSignboardBlocks::SetUp();
        // The lower velocity bound of -2000 is given twice, as a word in the title's range and in
        // r2.
        SetWord(0x22CB00, static_cast<std::uint32_t>(-2000));
        SetFloat(0x33BE5C, 0.5f);  // s = 0.5 x 2.0 = 1: the title's own rate
        SetByte(kActor + 0x1AC, 1);
        SetHalf(kActor + 0x90, 0);
        state.r[6] = 0;
        state.r[2] = static_cast<std::uint32_t>(-2000);
    }

    // Loads one axis in memory and registers alike: r0 and r1 get the same 16-bit values
    // zero-extended, and the flags look as if the direction byte had just been compared with zero.
    // An angle of -500 therefore sits in r0 as 0x0000FE0C.
    void Axis(std::uint32_t angleAt, std::uint32_t velocityAt, std::uint32_t directionAt, std::int16_t angle,
              std::int16_t velocity, std::uint8_t direction) {
        SetHalf(angleAt, static_cast<std::uint16_t>(angle));
        SetHalf(velocityAt, static_cast<std::uint16_t>(velocity));
        SetByte(directionAt, direction);
        state.r[0] = static_cast<std::uint16_t>(angle);
        state.r[1] = static_cast<std::uint16_t>(velocity);
        state.cpsr = direction == 0 ? kCpsrZC : kCpsrC;
    }
};

// Direction 1 adds the old velocity to the angle and direction 0 subtracts it. At s = 1 the
// velocity then drops by 3072 in both cases: 100 becomes -2972 and is stored as -2000, while 4000
// becomes 928 and needs no clamp.
TEST_F(TypedOscillator, BothAxesMoveByTheVelocityAndClampIt) {
    Axis(kActor + 0x1C0, kActor + 0x1C6, kActor + 0x1CC, 1000, 100, 1);
    ASSERT_TRUE(Run(0x22CA9C, nullptr));
    EXPECT_EQ(static_cast<std::int16_t>(Half(kActor + 0x1C0)), 1100);
    EXPECT_EQ(static_cast<std::int16_t>(Half(kActor + 0x1C6)), 100 - 3072 < -2000 ? -2000 : 100 - 3072);
    EXPECT_EQ(static_cast<std::int32_t>(state.r[0]), 100 - 3072);  // the unclamped velocity
    EXPECT_EQ(state.r[15], 0x22CB38u);

    Axis(kActor + 0x1C4, kActor + 0x1CA, kActor + 0x1CD, 1000, 4000, 0);
    ASSERT_TRUE(Run(0x22CB48, nullptr));
    EXPECT_EQ(static_cast<std::int16_t>(Half(kActor + 0x1C4)), 1000 - 4000);
    EXPECT_EQ(static_cast<std::int16_t>(Half(kActor + 0x1CA)), 4000 - 3072);
    EXPECT_EQ(state.r[15], 0x22CBB4u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_oscillator_axis_block_calls, 2u);
    EXPECT_EQ(s.plaskit_oscillator_x_block_calls, 1u);
    EXPECT_EQ(s.plaskit_oscillator_y_block_calls, 1u);
    EXPECT_EQ(s.plaskit_oscillator_velocity_clamps, 1u);
    EXPECT_EQ(s.plaskit_oscillator_rate_adjusted_steps, 0u);
}

// With the halfword at +0x90 and r6 both 1, the first run ends with angle and velocity at 0 and
// counts a ground reset. The second run has a direction byte of 1 but the flags of a zero byte, so
// it must leave the angle alone.
TEST_F(TypedOscillator, ResetAtCrossingAndMismatchedDirectionFlags) {
    SetHalf(kActor + 0x90, 1);
    state.r[6] = 1;
    Axis(kActor + 0x1C0, kActor + 0x1C6, kActor + 0x1CC, -500, 100, 1);  // rising through zero
    ASSERT_TRUE(Run(0x22CA9C, nullptr, 1.0f));                          // s = 0.5: half a title frame
    EXPECT_EQ(Half(kActor + 0x1C0), 0u);
    EXPECT_EQ(Half(kActor + 0x1C6), 0u);
    EXPECT_EQ(state.cpsr & 0xF0000000u, kCpsrC);  // r6 = 1 compared with 0

    Axis(kActor + 0x1C0, kActor + 0x1C6, kActor + 0x1CC, 50, 100, 1);
    state.cpsr = kCpsrZC;  // flags of a zero direction byte: not this context
    EXPECT_FALSE(Run(0x22CA9C, nullptr));
    EXPECT_EQ(Half(kActor + 0x1C0), 50u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_oscillator_ground_resets, 1u);
    EXPECT_EQ(s.plaskit_oscillator_rate_adjusted_steps, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

}  // namespace
}  // namespace TavroNativeGame
