/*
 * Runs camera, actor, player, math, audio and pause routines by guest address and compares guest
 * memory, registers, flags and counters with worked values. Routines that count title frames take
 * a time context: a logical step changes the counter, an intermediate step holds it, and a missing
 * context is declined. Where a routine calls title code, the native part stops with r15 at the
 * callee and r14 at the next piece; the test then plays the callee by writing its result and runs
 * that piece. A declined run leaves its target unchanged and adds a fallback, sometimes with a
 * read or write failure.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/guest/gameplay/typed_native_routines.h"
#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

using tavro::gameplay::TimeContext;

// N and Z are bits 31 and 30 of the ARM status register; the title's code that follows may branch
// on them.
constexpr std::uint32_t kCpsrN = 0x80000000u;
constexpr std::uint32_t kCpsrZ = 0x40000000u;

// One inlined countdown in the title's code. base and check are register numbers: base must hold
// the camera and check the camera plus checkOffset, which is how a block recognises its
// surroundings. The halfword counter lies at counterOffset from the camera, and continuation is
// the address expected in r15 afterwards.
struct CountdownSite {
    std::uint32_t pc;
    std::uint32_t continuation;
    int base;
    int check;
    std::uint32_t checkOffset;
    std::uint32_t counterOffset;
};

TEST_F(TypedBlocks, CameraModeCountdownSitesStepOncePerTitleFrame) {
    // In the first row r4 holds the camera, r5 the camera + 0x20, and the counter is at + 0x3A.
    // The last row continues at an address below its entry, so a continuation can't be worked out
    // by adding 8 to the pc.
    const CountdownSite sites[] = {
        {0x2029C4, 0x2029CC, 4, 5, 0x20, 0x3A},
        {0x235508, 0x235510, 4, 6, 0x1C, 0x1C},
        {0x2378FC, 0x237904, 6, 4, 0x30, 0x4C},
        {0x23A340, 0x23A2BC, 4, 5, 0x24, 0x4E},
    };
    const TimeContext logical = Step(true);
    const TimeContext intermediate = Step(false);
    std::uint64_t expectedCalls = 0;
    for (const CountdownSite& site : sites) {
        SCOPED_TRACE(site.pc);
        const std::uint32_t camera = kData + 0x200;
        SetHalf(camera + site.counterOffset, 5);
        state.r[site.base] = camera;
        state.r[site.check] = camera + site.checkOffset;
        // r0 stands for the counter the title's code has just loaded and must equal the value in
        // memory. The held run leaves it at 5, so the logical run can follow without setting it
        // again.
        state.r[0] = 5;
        ASSERT_TRUE(Run(site.pc, &intermediate));
        EXPECT_EQ(Half(camera + site.counterOffset), 5u);
        EXPECT_EQ(state.r[0], 5u);
        ASSERT_TRUE(Run(site.pc, &logical));
        EXPECT_EQ(Half(camera + site.counterOffset), 4u);
        EXPECT_EQ(state.r[0], 4u);
        EXPECT_EQ(state.r[15], site.continuation);
        // result repeats the continuation in pc and keeps the entry address in detail.
        EXPECT_EQ(result.pc, site.continuation);
        EXPECT_EQ(result.detail, site.pc);
        expectedCalls += 2;
    }
    // Four sites with two runs each make 8 calls, split into 4 advances and 4 holds.
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.calls, expectedCalls);
    EXPECT_EQ(s.camera_calls, expectedCalls);
    EXPECT_EQ(s.camera_mode_frame_countdown_block_calls, expectedCalls);
    EXPECT_EQ(s.camera_mode_frame_countdown_logical_advances, expectedCalls / 2);
    EXPECT_EQ(s.camera_mode_frame_countdown_intermediate_holds, expectedCalls / 2);
}

// Three attempts, each with one thing wrong: the check register, the loaded counter, then the time
// context. The other conditions are put right before the next attempt, so each refusal has a
// single cause.
TEST_F(TypedBlocks, MismatchedContextOrMissingTimeDeclinesAndWritesNothing) {
    const TimeContext logical = Step(true);
    const std::uint32_t camera = kData + 0x200;
    SetHalf(camera + 0x3A, 5);
    state.r[4] = camera;
    state.r[5] = camera + 0x24;  // the site checks + 0x20
    state.r[0] = 5;
    const GuestState before = state;
    EXPECT_FALSE(Run(0x2029C4, &logical));
    state.r[5] = camera + 0x20;
    state.r[0] = 6;  // not the counter just loaded
    EXPECT_FALSE(Run(0x2029C4, &logical));
    state.r[0] = 5;
    EXPECT_FALSE(Run(0x2029C4, nullptr));
    EXPECT_EQ(Half(camera + 0x3A), 5u);
    EXPECT_EQ(state.r[15], before.r[15]);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.retained_aot_fallbacks, 3u);
    // A declined run is counted as a fallback and not as a call, so the counters of the block stay
    // at 0.
    EXPECT_EQ(s.calls, 0u);
    EXPECT_EQ(s.camera_mode_frame_countdown_block_calls, 0u);
}

TEST_F(TypedBlocks, GlobalCameraCountersAndUnwritableTarget) {
    const TimeContext logical = Step(true);
    const std::uint32_t camera = kData + 0x400;
    state.r[4] = camera;
    state.r[5] = camera + 0x100;
    // The counters are addressed from this base: 0x516F38 is base + 0x9C and 0x516EC4 is base +
    // 0x28. The first counts up from 9 to 10, the second down from 3 to 2.
    state.r[7] = 0x516E9C;
    SetWord(0x516F38, 9);
    ASSERT_TRUE(Run(0x2D86F0, &logical));
    EXPECT_EQ(Word(0x516F38), 10u);
    EXPECT_EQ(state.r[15], 0x2D86FCu);

    state.r[8] = 12800;
    SetWord(0x516EC4, 3);
    // As with the camera modes, r1 holds the counter value as already loaded from memory.
    state.r[1] = 3;
    ASSERT_TRUE(Run(0x2D89D0, &logical));
    EXPECT_EQ(Word(0x516EC4), 2u);
    EXPECT_EQ(state.r[15], 0x2D89D8u);

    // A freeze timer in read-only memory: the block declines as a write failure.
    state.r[0] = kReadOnly + 0x10;
    SetByte(kReadOnly + 0x12, 3);
    const GuestState before = state;
    EXPECT_FALSE(Run(0x461460, &logical));
    // r0 and the timer are both unchanged, so the title's code can start the block again from the
    // beginning.
    EXPECT_EQ(state.r[0], before.r[0]);
    EXPECT_EQ(Byte(kReadOnly + 0x12), 3u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.camera_floor_miss_counter_logical_advances, 1u);
    EXPECT_EQ(s.camera_interface_delay_logical_advances, 1u);
    EXPECT_EQ(s.write_failures, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
    EXPECT_EQ(s.actor_calls, 0u);
}

TEST_F(TypedBlocks, InstanceFreezeGateAndEffectTimers) {
    const TimeContext logical = Step(true);
    const std::uint32_t actor = kData + 0x800;
    state.r[4] = actor;
    // r0 points 0x100 into the actor, so the timer at actor + 0x118 is at r0 + 0x18.
    state.r[0] = actor + 0x100;
    SetHalf(actor + 0x118, 1);
    ASSERT_TRUE(Run(0x461730, &logical));
    EXPECT_EQ(Half(actor + 0x118), 0u);
    EXPECT_EQ(state.r[1], 0u);
    EXPECT_EQ(state.r[15], 0x461750u);  // reached zero: the gate passes
    EXPECT_NE(state.cpsr & kCpsrZ, 0u);

    // The second block uses r0 as a pointer again, so it is set anew. One run handles two timers:
    // the halfword at +0x11A goes from 4 to 3, while the one at +0x19C is already -1 and is left
    // alone.
    state.r[0] = actor + 0x100;
    SetHalf(actor + 0x11A, 4);
    SetHalf(actor + 0x19C, 0xFFFF);  // -1 stays
    ASSERT_TRUE(Run(0x461784, &logical));
    EXPECT_EQ(Half(actor + 0x11A), 3u);
    EXPECT_EQ(Half(actor + 0x19C), 0xFFFFu);
    // The halfword 0xFFFF is sign-extended to 32 bits, which also explains the N flag.
    EXPECT_EQ(state.r[1], 0xFFFFFFFFu);
    EXPECT_NE(state.cpsr & kCpsrN, 0u);
    EXPECT_EQ(state.r[15], 0x4617A4u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.actor_update_all_instance_freeze_gate_passes, 1u);
    EXPECT_EQ(s.actor_update_all_effect_timer_block_calls, 1u);
    EXPECT_EQ(s.actor_calls, 2u);
}

TEST_F(TypedBlocks, StepToFScalesWithTheRateAndRejectsNonFiniteValues) {
    SetFloat(0x370628, 0.0f);
    SetFloat(0x370630, 0.5f);
    const std::uint32_t value = kData + 0x40;
    // The step is s1 x rate x 0.5: 3.0 x 2.0 x 0.5 = 3.0 gives 13.0, and 3.0 x 1.0 x 0.5 = 1.5
    // gives 11.5. The target 100.0 isn't reached in either case, so the routine answers 0. That
    // answer overwrites r0, which is why the pointer is loaded inside the loop.
    for (const auto& [rate, expected] : {std::pair{2.0f, 13.0f}, std::pair{1.0f, 11.5f}}) {
        SetFloat(value, 10.0f);
        state.r[0] = value;
        state.r[14] = 0x00200000;
        state.vfp[0] = std::bit_cast<std::uint32_t>(100.0f);
        state.vfp[1] = std::bit_cast<std::uint32_t>(3.0f);
        ASSERT_TRUE(Run(0x3705A0, nullptr, rate));
        EXPECT_EQ(Float(value), expected);
        EXPECT_EQ(state.r[0], 0u);
        EXPECT_EQ(state.r[15], 0x00200000u);
    }
    // A stored value that isn't finite counts as a failed read, and the same bits must still be
    // there afterwards.
    SetWord(value, 0x7FC00000);  // NaN
    state.r[0] = value;
    EXPECT_FALSE(Run(0x3705A0, nullptr));
    EXPECT_EQ(Word(value), 0x7FC00000u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.math_calls, 2u);
    EXPECT_EQ(s.read_failures, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedBlocks, StepToSOverflowIsAFallbackNotAReadFailure) {
    // With this factor the step would be 2.0 x 5 x 1e30, far beyond a 16-bit value. The inputs
    // were all readable, so the refusal adds a fallback but no read failure.
    SetFloat(0x372B48, 1.0e30f);  // rate factor
    SetFloat(0x372B4C, 0.0f);
    const std::uint32_t value = kData + 0x40;
    SetHalf(value, 10);
    state.r[0] = value;
    state.r[1] = 100;
    state.r[2] = 5;
    EXPECT_FALSE(Run(0x372AA8, nullptr));
    EXPECT_EQ(Half(value), 10u);
    SetFloat(0x372B48, 1.0f);
    // r0 to r2 are not set again, because the declined run left them as they were. The value then
    // moves by 10, from 10 to 20, still short of 100.
    ASSERT_TRUE(Run(0x372AA8, nullptr));
    EXPECT_EQ(Half(value), 20u);  // 2.0 x 5 x 1.0
    EXPECT_EQ(state.r[0], 0u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
    EXPECT_EQ(s.read_failures, 0u);
    EXPECT_EQ(s.math_calls, 1u);
}

TEST_F(TypedBlocks, AngleReadsTheTitleTableRow) {
    const std::uint32_t table = kData + 0x1000;
    SetWord(0x2CFCDC, table);
    SetFloat(0x2CFCD8, 0.25f);
    SetFloat(table + 16 * 2 + 0, 0.5f);  // sin
    SetFloat(table + 16 * 2 + 8, 0.125f);  // sin delta
    // The high byte picks the 16-byte row and the low byte the position within it. Position 4 x
    // 0.25 = 1.0, so the sine is 0.5 + 1.0 x 0.125 = 0.625.
    state.r[0] = 0x0204;  // row 2, 4 steps in
    ASSERT_TRUE(Run(0x2CFCA0, nullptr));
    EXPECT_EQ(S(0), 0.5f + 1.0f * 0.125f);
    EXPECT_EQ(GetTavroTypedGameplayStats().angle_calls, 1u);
}

// The callback is split wherever it calls title code. The pieces share one 16-byte stack frame,
// opened by the first and closed by the last, so they must run in this order with the stack
// pointer untouched in between. The lowest word of the frame is both the saved r3 and the local
// slot whose address goes to the acquire and cleanup routines.
TEST_F(TypedBlocks, AudioRequestCallbackRunsItsFourPieces) {
    const std::uint32_t record = kData + 0x2000;
    const std::uint32_t owner = kData + 0x2100;
    const std::uint32_t argument = kData + 0x2200;
    SetWord(0x465368, record);
    SetWord(argument, owner);
    // The owner's 7 has to equal the record's 7 at +0x28 for the second piece to go on to the
    // status query.
    SetWord(owner + 0x9C, 7);
    SetWord(record + 0x28, 7);
    SetByte(record + 4, 0x55);
    state.r[0] = argument;
    state.r[3] = 0x33;
    // Kept because the last piece has to bring back the caller's r4 and return to the caller's
    // r14.
    const GuestState entry = state;

    ASSERT_TRUE(Run(0x465304, nullptr));
    EXPECT_EQ(state.r[15], 0x30EE14u);
    EXPECT_EQ(state.r[14], 0x465318u);
    EXPECT_EQ(state.r[13], kStackTop - 16);
    EXPECT_EQ(state.r[0], kStackTop - 16);
    EXPECT_EQ(state.r[4], argument);
    EXPECT_EQ(Word(kStackTop - 4), entry.r[14]);

    SetWord(kStackTop - 16, 0x99);  // the reference the acquire routine filled
    ASSERT_TRUE(Run(0x465318, nullptr));
    EXPECT_EQ(state.r[15], 0x481580u);  // equal generation and a reference: status query
    EXPECT_EQ(state.r[4], record);

    state.r[0] = 12;  // a status at or below 12 clears the record's byte
    ASSERT_TRUE(Run(0x465348, nullptr));
    EXPECT_EQ(Byte(record + 4), 0u);
    EXPECT_EQ(state.r[15], 0x30EDE0u);
    EXPECT_EQ(state.r[0], kStackTop - 16);

    ASSERT_TRUE(Run(0x465364, nullptr));
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[15], entry.r[14]);
    EXPECT_EQ(state.r[3], 0x99u);  // the local slot of r3
    EXPECT_EQ(state.r[4], entry.r[4]);

    // A 16-byte frame doesn't fit below address 8, so the first piece is refused.
    state.r[13] = 8;
    EXPECT_FALSE(Run(0x465304, nullptr));
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.audio_request_reference_acquire_dispatches, 1u);
    EXPECT_EQ(s.audio_request_status_query_dispatches, 1u);
    EXPECT_EQ(s.audio_request_reference_cleanup_dispatches, 1u);
    EXPECT_EQ(s.audio_request_callback_returns, 1u);
    EXPECT_EQ(s.calls, 4u);
    // The audio pieces add to calls but not to actor_calls.
    EXPECT_EQ(s.actor_calls, 0u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedBlocks, PauseUiAlphaSteps) {
    const std::uint32_t context = kData + 0x3000;
    const std::uint32_t info = kData + 0x3100;
    // The info block is reached in two steps: the word at 0x4796A4 gives an address, and the word
    // stored there gives the block.
    SetWord(0x4796A4, 0x4F0000);  // the game-info pointer's address
    SetWord(0x4F0000, info);
    SetHalf(info + 0x110, 2);   // update rate
    SetFloat(0x4796A8, 0.0f);   // c0
    SetFloat(0x4796B4, 12.75f);  // rising first factor
    SetFloat(0x4796B8, 1.5f);    // rising tail factor
    SetByte(context + 0x10, 2);
    SetByte(context + 0x11, 0);
    state.r[1] = context;
    state.vfp[16] = 0x16161616;
    const GuestState entry = state;

    ASSERT_TRUE(Run(0x47955C, nullptr));
    EXPECT_EQ(state.r[15], 0x3695F8u);
    EXPECT_EQ(state.r[13], kStackTop - 24);
    EXPECT_EQ(Word(kStackTop - 24), 0x16161616u);

    // Stands for the pause routine's answer. Zero lets the alpha steps go on; any other value
    // tested below ends the callback.
    state.r[0] = 0;
    ASSERT_TRUE(Run(0x47956C, nullptr));
    // The byte at +0x10 was lowered from 2 to 1 by this piece.
    EXPECT_EQ(Byte(context + 0x10), 1u);   // still non-zero: rising
    // The product is 25.5 and the step must be an integer, so the fraction is dropped. This sets
    // the cumulative inexact bit, bit 4 of the FPSCR, which is checked below.
    EXPECT_EQ(state.r[2], 25u);            // 0 + 2 x 12.75, toward zero
    EXPECT_EQ(state.r[1], 255u);
    EXPECT_EQ(state.r[0], context + 0x12);
    // The first step routine is called with the next piece as its return address. The second one
    // is a tail call: the frame is closed, s16 and the caller's r14 are back, and the routine
    // returns straight to the caller.
    EXPECT_EQ(state.r[14], 0x479660u);
    EXPECT_EQ(state.r[15], 0x372AA8u);
    EXPECT_NE(state.fpscr & 0x10u, 0u);  // inexact conversion

    ASSERT_TRUE(Run(0x479660, nullptr));
    EXPECT_EQ(state.r[2], 3u);  // 0 + 2 x 1.5
    EXPECT_EQ(state.r[0], context + 0x14);
    EXPECT_EQ(state.r[13], kStackTop);
    EXPECT_EQ(state.r[14], entry.r[14]);
    EXPECT_EQ(state.vfp[16], 0x16161616u);
    EXPECT_EQ(state.r[15], 0x372AA8u);

    // The pause routine's non-zero answer returns at once.
    ASSERT_TRUE(Run(0x47955C, nullptr));
    state.r[0] = 1;
    ASSERT_TRUE(Run(0x47956C, nullptr));
    EXPECT_EQ(state.r[15], entry.r[14]);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.pause_ui_alpha_pause_state_dispatches, 2u);
    EXPECT_EQ(s.pause_ui_alpha_first_step_dispatches, 1u);
    EXPECT_EQ(s.pause_ui_alpha_tail_step_dispatches, 1u);
    EXPECT_EQ(s.pause_ui_alpha_returns, 1u);
    // Five runs, five actor calls: two pause queries, a first step, a tail step and an early
    // return.
    EXPECT_EQ(s.actor_calls, 5u);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// Fixture for blocks in the middle of actor code, which find the actor through registers that
// earlier code has set. r4 is the actor itself, and r5 and r11 point 0x100 and 0x200 into it.
class TypedActorBlocks : public TypedRoutines {
protected:
    static constexpr std::uint32_t kActor = kData + 0x4000;

    void SetUp() override {
        TypedRoutines::SetUp();
        state.r[4] = kActor;
        state.r[5] = kActor + 0x100;
        state.r[11] = kActor + 0x200;
    }

    // Runs one block on a step that crosses a title frame (rate 2.0) or falls between two (rate
    // 1.0). The rate is passed both inside the time context and beside it, and the two must agree.
    // The context is a local whose address is passed on, so it is valid during this call only.
    bool Run(std::uint32_t pc, bool crossed) {
        tavro::gameplay::TimeContext t;
        t.updateRate = crossed ? 2.0f : 1.0f;
        t.nativeFrameCrossed = crossed;
        return ExecuteTavroTypedGameplay(pc, state, memory, &result, {t.updateRate, &t}, nullptr);
    }
};

TEST_F(TypedActorBlocks, BlinkHoldsBetweenTitleFramesAndCallsTheRandomRoutineOnAWrap) {
    // +0x2B8 is the wait and +0x2BA the entry number. On the crossing step the wait of 1 runs out
    // at entry 3, the last one, so the number wraps to 0 and a new wait is requested from the
    // random routine with 30 in both r0 and r1.
    SetHalf(kActor + 0x2B8, 1);
    SetHalf(kActor + 0x2BA, 3);
    ASSERT_TRUE(Run(0x1B6028, false));
    EXPECT_EQ(Half(kActor + 0x2B8), 1u);
    EXPECT_EQ(state.r[15], 0x1B6130u);
    ASSERT_TRUE(Run(0x1B6028, true));  // the wait ends at the last entry: back to entry 0
    EXPECT_EQ(Half(kActor + 0x2BA), 0u);
    EXPECT_EQ(state.r[15], 0x3702C8u);
    EXPECT_EQ(state.r[14], 0x1B6074u);
    EXPECT_EQ(state.r[0], 30u);
    EXPECT_EQ(state.r[1], 30u);
    state.r[0] = 0x12345;  // the random routine's result
    // The wait is a halfword, so the low 16 bits of the result are stored: 0x12345 becomes 0x2345.
    ASSERT_TRUE(Run(0x1B6074, true));
    EXPECT_EQ(Half(kActor + 0x2B8), 0x2345u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.pirt_blink_block_calls, 2u);
    EXPECT_EQ(s.pirt_blink_intermediate_holds, 1u);
    EXPECT_EQ(s.pirt_blink_logical_advances, 1u);
    EXPECT_EQ(s.pirt_blink_rng_dispatches, 1u);
    EXPECT_EQ(s.pirt_blink_rng_returns, 1u);
    EXPECT_EQ(s.actor_calls, 3u);
}

TEST_F(TypedActorBlocks, SignboardLifetimeReachesItsTransition) {
    SetHalf(kActor + 0x1AA, 1);
    // State 2 is the one in which the lifetime runs. When the timer goes from 1 to 0 the state
    // moves to 3, and the block then refuses the actor, so the timer can't drop below 0.
    SetByte(kActor + 0x1AC, 2);
    ASSERT_TRUE(Run(0x22CF00, false));
    EXPECT_EQ(Half(kActor + 0x1AA), 1u);
    ASSERT_TRUE(Run(0x22CF00, true));
    EXPECT_EQ(Half(kActor + 0x1AA), 0u);
    EXPECT_EQ(Byte(kActor + 0x1AC), 3u);
    EXPECT_FALSE(Run(0x22CF00, true));  // state 3 is not the block's
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_piece_lifetime_zero_crossing_transitions, 1u);
    EXPECT_EQ(s.plaskit_piece_lifetime_intermediate_holds, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedActorBlocks, SignboardCountdownsAndCooldown) {
    // The timer goes from 2 to 1, and on that step bit 0 of the flags at +0x04 is cleared, so 0x81
    // becomes 0x80.
    SetHalf(kActor + 0x1F2, 2);
    SetWord(kActor + 0x04, 0x81);
    ASSERT_TRUE(Run(0x22C32C, true));
    EXPECT_EQ(Half(kActor + 0x1F2), 1u);
    EXPECT_EQ(Word(kActor + 0x04), 0x80u);  // 2 to 1 clears bit 0
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_NE(state.cpsr & kCpsrZ, 0u);
    EXPECT_EQ(state.r[15], 0x22C350u);

    // The branch depends on the cooldown as read, before it is lowered. Reading 1 stores 0 but
    // still takes the blocked path; the next run reads 0 and takes the ready path.
    SetByte(kActor + 0x1F5, 1);
    ASSERT_TRUE(Run(0x22C374, true));
    EXPECT_EQ(Byte(kActor + 0x1F5), 0u);
    EXPECT_EQ(state.r[15], 0x22C400u);  // the value read was non-zero: still cooling
    ASSERT_TRUE(Run(0x22C374, true));
    EXPECT_EQ(state.r[15], 0x22C380u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.plaskit_actor_flag_clears, 1u);
    EXPECT_EQ(s.plaskit_interaction_cooldown_blocked_passes, 1u);
    EXPECT_EQ(s.plaskit_interaction_cooldown_ready_passes, 1u);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// Fixture for blocks inside player code, where r4 is the player and r6 and r7 point 0x2000 and
// 0x2200 into it. Offsets such as +0x2224 therefore lie close to one of the set registers.
class TypedPlayerBlocks : public TypedRoutines {
protected:
    static constexpr std::uint32_t kPlayer = kData + 0x4000;

    void SetUp() override {
        TypedRoutines::SetUp();
        state.r[4] = kPlayer;
        state.r[6] = kPlayer + 0x2000;
        state.r[7] = kPlayer + 0x2200;
    }

    // Takes a crossing title step at rate 2.0 or an in-between step at rate 1.0, with a fresh time
    // context for the call.
    bool Run(std::uint32_t pc, bool crossed) {
        tavro::gameplay::TimeContext t;
        t.updateRate = crossed ? 2.0f : 1.0f;
        t.nativeFrameCrossed = crossed;
        return ExecuteTavroTypedGameplay(pc, state, memory, &result, {t.updateRate, &t}, nullptr);
    }
};

TEST_F(TypedPlayerBlocks, RespawnDamageReachesZeroAndContinuesToTheSoundRequest) {
    // The byte is signed and counts up towards 0: 0xFE is -2, then 0xFF is -1, then 0. r0 carries
    // the same value sign-extended, and a completed block leaves it ready for the next run.
    SetByte(kPlayer + 0x249E, 0xFE);  // -2
    state.r[0] = 0xFFFFFFFE;
    ASSERT_TRUE(Run(0x250B08, true));
    EXPECT_EQ(Byte(kPlayer + 0x249E), 0xFFu);
    EXPECT_EQ(state.r[15], 0x250B44u);
    ASSERT_TRUE(Run(0x250B08, false));  // r0 = -1 from the last block; held
    EXPECT_EQ(Byte(kPlayer + 0x249E), 0xFFu);
    ASSERT_TRUE(Run(0x250B08, true));
    EXPECT_EQ(Byte(kPlayer + 0x249E), 0u);
    EXPECT_EQ(state.r[0], 0u);
    EXPECT_NE(state.cpsr & kCpsrZ, 0u);
    // Reaching 0 continues at 0x250B1C, the path to the sound request, instead of 0x250B44 as
    // before.
    EXPECT_EQ(state.r[15], 0x250B1Cu);
    EXPECT_FALSE(Run(0x250B08, true));  // no longer negative
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.respawn_damage_block_calls, 3u);
    EXPECT_EQ(s.respawn_damage_intermediate_holds, 1u);
    EXPECT_EQ(s.respawn_damage_audio_dispatches, 1u);
    EXPECT_EQ(s.player_calls, 3u);
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedPlayerBlocks, UnderwaterTimerResetAndIncrement) {
    SetHalf(kPlayer + 0x2224, 7);
    state.r[0] = 7;
    // r1 must hold the limit 450 that the title's code has loaded; with 449 the block no longer
    // recognises the site and declines.
    state.r[1] = 450;
    ASSERT_TRUE(Run(0x25205C, true));
    EXPECT_EQ(Half(kPlayer + 0x2224), 8u);
    EXPECT_EQ(state.r[0], 8u);
    EXPECT_EQ(state.r[15], 0x252064u);
    state.r[1] = 449;
    EXPECT_FALSE(Run(0x25205C, true));
    // The reset clears the timer even between title frames, although the step is counted as a
    // hold.
    ASSERT_TRUE(Run(0x252038, false));
    EXPECT_EQ(Half(kPlayer + 0x2224), 0u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.underwater_timer_increment_block_calls, 1u);
    EXPECT_EQ(s.underwater_timer_reset_block_calls, 1u);
    EXPECT_EQ(s.underwater_timer_logical_advances, 1u);
    EXPECT_EQ(s.underwater_timer_intermediate_holds, 1u);
}

TEST_F(TypedPlayerBlocks, CutsceneActionWritesAllThreeFieldsOrNothing) {
    const std::uint32_t play = kData + 0x100;
    SetWord(play + 0x20AC, kPlayer);
    state.r[0] = play;
    state.r[1] = 0xCAFE;
    // The first field is a byte, so it keeps 0x34 of 0x1234.
    state.r[2] = 0x1234;
    ASSERT_TRUE(Run(0x36E980, true));
    EXPECT_EQ(Byte(kPlayer + 0x12BC), 0x34u);
    EXPECT_EQ(Word(kPlayer + 0x12C0), 0xCAFEu);
    EXPECT_EQ(Half(kPlayer + 0x12E2), 1u);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[15], 0x00123456u);

    // A player whose fields lie in read-only memory: nothing is written.
    const std::uint32_t player = kReadOnly + 0x100 - 0x12E2;
    // With this player the fields at +0x12BC, +0x12C0 and +0x12E2 fall at 0xDA, 0xDE and 0x100 of
    // the read-only region, so none of them can be written.
    SetWord(play + 0x20AC, player);
    state.r[0] = play;
    ASSERT_FALSE(Run(0x330D5C, true));
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.write_failures, 1u);
    EXPECT_EQ(s.player_calls, 1u);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST_F(TypedRoutines, ActorKillClearsTheCallbacksAndScaleWritesThreeAxes) {
    const std::uint32_t actor = kData + 0x600;
    // The kill clears bit 0 and keeps the rest, so 0x13 becomes 0x12.
    SetWord(actor + 0x04, 0x13);
    SetWord(actor + 0x13C, 0x111);
    SetWord(actor + 0x140, 0x222);
    SetWord(actor + 0x124, 0);
    state.r[0] = actor;
    const TavroTypedGameplayContext ctx{2.0f, nullptr};
    ASSERT_TRUE(ExecuteTavroTypedGameplay(0x374428, state, memory, &result, ctx, nullptr));
    EXPECT_EQ(Word(actor + 0x04), 0x12u);
    EXPECT_EQ(Word(actor + 0x13C), 0u);
    EXPECT_EQ(Word(actor + 0x140), 0u);
    EXPECT_EQ(state.r[15], 0x00123456u);

    // Routines return their results in r0, so the actor is loaded again before each call.
    state.r[0] = actor;
    ASSERT_TRUE(ExecuteTavroTypedGameplay(0x36C940, state, memory, &result, ctx, nullptr));
    EXPECT_EQ(state.r[0], 1u);  // no parent

    state.r[0] = actor;
    state.vfp[0] = std::bit_cast<std::uint32_t>(0.75f);
    ASSERT_TRUE(ExecuteTavroTypedGameplay(0x37572C, state, memory, &result, ctx, nullptr));
    for (std::uint32_t offset : {0x54u, 0x58u, 0x5Cu}) {
        EXPECT_EQ(Float(actor + offset), 0.75f);
    }
    EXPECT_EQ(GetTavroTypedGameplayStats().actor_calls, 3u);
}

// Velocity from the world rotation: pitch at +0x34, yaw at +0x36, speed at +0x6C, velocity written
// at +0x60, sine and cosine from the title's two tables.
TEST_F(TypedBlocks, ActorVelocityFromRotationWritesTheThreeAxes) {
    const std::uint32_t sines = kData + 0x1000;
    const std::uint32_t cosines = kData + 0x2000;
    SetWord(0x2CFCDC, sines);
    SetWord(0x338F9C, cosines);
    SetFloat(0x2CFCD8, 1.0f);
    SetFloat(0x338F98, 1.0f);
    // Row n has the sine n / 256 and, 4 bytes into its row, the cosine 1 - n / 256. These are not
    // real sines, but they give exact results that tell the two tables and the rows apart.
    for (std::uint32_t row = 0; row < 256; ++row) {
        SetFloat(sines + 16 * row, static_cast<float>(row) / 256.0f);
        SetFloat(cosines + 16 * row + 4, 1.0f - static_cast<float>(row) / 256.0f);
    }
    // One input and its expected outcome. The failure counts tell apart refusals that look the
    // same from the return value.
    struct Case {
        const char* name;
        std::uint32_t actor;
        float speed;
        bool performed;
        std::uint64_t readFailures;
        std::uint64_t writeFailures;
    };
    // The null actor and the one too close to the end are refused without a read or write failure.
    // For the latter, 0xFFFFFFA0 + 0x60 is exactly 2^32, so the velocity address would wrap to 0.
    const Case cases[] = {
        {"performed", kData + 0x600, 4.0f, true, 0, 0},
        {"null actor", 0, 4.0f, false, 0, 0},
        {"no room below 2^32", 0xFFFFFFA0u, 4.0f, false, 0, 0},
        {"speed not finite", kData + 0x600, std::numeric_limits<float>::quiet_NaN(), false, 1, 0},
        {"velocity not writable", kReadOnly + 0x100, 4.0f, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters add up across runs, so they are cleared to let each case expect its own
        // small numbers.
        ResetTavroTypedGameplayStats();
        // An actor the routine must not touch still gets its fields written in the data region.
        const bool mapped = c.actor != 0 && c.actor < 0xFFFF0000u;
        const std::uint32_t image = mapped ? c.actor : kData + 0x600;
        SetFloat(image + 0x6C, c.speed);
        SetHalf(image + 0x34, 0x4000);  // pitch row 0x40: sin 0.25, cos 0.75
        SetHalf(image + 0x36, 0x2000);  // yaw row 0x20: sin 0.125, cos 0.875
        // A starting value that none of the results can equal, so an unwanted write or a skipped
        // axis shows.
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            SetFloat(image + 0x60 + 4 * axis, -9.0f);
        }
        state.r[0] = c.actor;
        state.r[14] = 0x00123456;
        const GuestState before = state;
        EXPECT_EQ(Run(0x365860, nullptr), c.performed);
        const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
        EXPECT_EQ(s.read_failures, c.readFailures);
        EXPECT_EQ(s.write_failures, c.writeFailures);
        if (c.performed) {
            // With speed 4.0 the axes are 0.125 x 0.75 x 4 = 0.375, then 4 x 0.25 = 1.0, then 0.75
            // x 4 x 0.875 = 2.625.
            EXPECT_EQ(Float(image + 0x60), 0.375f);  // yaw sin x pitch cos x speed
            EXPECT_EQ(Float(image + 0x64), 1.0f);    // speed x pitch sin
            EXPECT_EQ(Float(image + 0x68), 2.625f);  // pitch cos x speed x yaw cos
            EXPECT_EQ(state.r[15], 0x00123456u);
            EXPECT_EQ(result.pc, 0x00123456u);
            EXPECT_EQ(result.detail, 0x365860u);
            EXPECT_EQ(s.calls, 1u);
            EXPECT_EQ(s.actor_calls, 1u);
        } else {
            for (std::uint32_t axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(Float(image + 0x60 + 4 * axis), -9.0f);
            }
            // Compares the whole register array at once, so a refused run may not change a single
            // register, r15 included.
            EXPECT_EQ(std::memcmp(state.r, before.r, sizeof state.r), 0);
            EXPECT_EQ(s.retained_aot_fallbacks, 1u);
            EXPECT_EQ(s.calls, 0u);
        }
    }
}

}  // namespace
}  // namespace TavroNativeGame
