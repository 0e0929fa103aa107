// Per-frame blocks of two title actors: the blink sequence of the townsperson and the authored
// phase, count-downs, cooldown, lifetime and ripple gate of the signboard pieces.

#include <cstdint>

#include "tavro_native/guest/gameplay/actor_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

// Used both as the length handed to AdvanceActorBlinkState and as the right side of the compare
// flags left for the guest, so the two must stay equal.
constexpr std::uint16_t kBlinkSequenceLength = 4;


// Counts an actor block that committed.
std::uint8_t Counted(std::uint8_t code, const tavro::gameplay::TimeContext* time, std::uint64_t& blockCalls,
                     std::uint64_t& logical, std::uint64_t& holds) {
    // FinishBlock runs while the arguments are evaluated, so its code is already final here. The
    // time pointer is dereferenced only for kBlockDone; callers must have declined a null time
    // beforehand.
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().actor_calls;
        CountTimedBlock(*time, blockCalls, logical, holds);
    }
    return code;
}

// Reads the timer and sequence index, lets AdvanceActorBlinkState decide the step, then leaves the
// guest registers as one of three outcomes needs them: wrapped, index moved, or timer only. A wrap
// leaves for the random routine and is completed by ExecutePirtBlinkRngReturnBlock; the other two
// go straight to 0x1B6130.
std::uint8_t ExecutePirtBlinkAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                          const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t actor = r.r[4];
    // r11 must already hold actor + 0x200, as the guest code around this block expects. Any
    // mismatch declines before memory or registers are touched.
    if (context.time == nullptr || actor == 0 || r.r[11] != actor + 0x200) {
        return kBlockDecline;
    }
    std::int16_t timer = 0;
    std::uint16_t index = 0;
    if (!piece.Read<std::int16_t>(actor, 0x2B8, &timer) || !piece.Read<std::uint16_t>(actor, 0x2BA, &index)) {
        return kBlockReadFailure;
    }
    const auto step = tavro::gameplay::AdvanceActorBlinkState(timer, index, kBlinkSequenceLength, *context.time);
    if (step.timer != timer) {
        piece.Write16(actor, 0x2B8, static_cast<std::uint16_t>(step.timer));
    }
    if (step.index != index) {
        piece.Write16(actor, 0x2BA, step.index);
    }
    // An advance of 2 marks the wrap of the sequence; it is tested first, so a wrap never takes
    // the plain sequenceAdvanced path.
    const bool wrapped = step.advance == 2;
    std::uint32_t target = 0x1B6130;
    if (wrapped) {
        // The wait of the first entry comes from the title's random routine.
        r.r[0] = r.r[1] = 30;
        // Z and C together are what an ARM compare of two equal values leaves. r14 then holds the
        // return address 0x1B6074, which ActorAuthoredBlockFor maps to the block that stores the
        // drawn wait; another address would leave the timer without it.
        piece.SetFlags(kCpsrZ | kCpsrC);
        r.r[14] = 0x1B6074;
        target = kTitleRandomRoutine;
    } else if (step.sequenceAdvanced) {
        r.r[0] = step.index;
        piece.SetFlags(CompareFlags(step.index, kBlinkSequenceLength));
    } else {
        // The timer is widened with its sign, so -1 reaches r0 as 0xFFFFFFFF rather than
        // 0x0000FFFF, and the compare against 0 sees a negative number.
        r.r[0] = SignExtend16(step.timer);
        piece.SetFlags(CompareFlags(SignExtend16(step.timer), 0));
    }
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = Counted(FinishBlock(piece, result, pc, target), context.time, s.pirt_blink_block_calls,
                                      s.pirt_blink_logical_advances, s.pirt_blink_intermediate_holds);
    if (code == kBlockDone) {
        s.pirt_blink_timer_advances += step.timerDecremented ? 1 : 0;
        s.pirt_blink_sequence_advances += step.sequenceAdvanced ? 1 : 0;
        s.pirt_blink_rng_dispatches += wrapped ? 1 : 0;
    }
    return code;
}

// Second half of a blink wrap: r0 holds the random routine's result, which becomes the new timer
// before control rejoins 0x1B6130. It needs no time record, so it bumps actor_calls itself instead
// of going through Counted.
std::uint8_t ExecutePirtBlinkRngReturnBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                            const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t actor = r.r[4];
    if (actor == 0 || r.r[11] != actor + 0x200) {
        return kBlockDecline;
    }
    std::uint16_t index = 0;
    if (!piece.Read<std::uint16_t>(actor, 0x2BA, &index)) {
        return kBlockReadFailure;
    }
    // The random wait belongs to entry 0 alone. With any other stored index the block declines
    // before the timer is overwritten.
    if (index != 0) {
        return kBlockDecline;
    }
    // Only the low 16 bits of r0 are kept, matching the width of the timer field.
    piece.Write16(actor, 0x2B8, static_cast<std::uint16_t>(r.r[0]));
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x1B6130);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        ++s.pirt_blink_rng_returns;
    }
    return code;
}

// r4 = actor and, where the block needs it, r5 = r4 + 0x100.
bool SignboardContext(const Piece& piece, bool withR5) {
    const std::uint32_t actor = piece.regs.r[4];
    return actor != 0 && (!withR5 || piece.regs.r[5] == actor + 0x100);
}

// Advances the phase byte at + 0x1A8 through AdvanceActorAuthoredPhase. The byte is stored only
// when it advanced, but r0 receives the current phase either way, so the guest code at 0x22C2CC
// sees the same register layout on held steps. ExecutePlaskitRippleEventGateBlock reads this same
// byte.
std::uint8_t ExecutePlaskitPhaseAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                             const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, false)) {
        return kBlockDecline;
    }
    std::uint8_t phase = 0;
    if (!piece.Read<std::uint8_t>(r.r[4], 0x1A8, &phase)) {
        return kBlockReadFailure;
    }
    // r0 must equal the zero-extended byte in memory. The compare covers all 32 bits, so a
    // register with stray upper bits also declines.
    if (phase != r.r[0]) {
        return kBlockDecline;
    }
    const auto step = tavro::gameplay::AdvanceActorAuthoredPhase(phase, *context.time);
    if (step.advanced) {
        piece.Write8(r.r[4], 0x1A8, step.phase);
    }
    r.r[0] = step.phase;
    auto& s = TypedGameplayStatsStorage();
    return Counted(FinishBlock(piece, result, pc, 0x22C2CC), context.time, s.plaskit_phase_block_calls,
                   s.plaskit_phase_logical_advances, s.plaskit_phase_intermediate_holds);
}

// The s16 count-downs at + 0x1B2 and + 0x1F2: one less per title frame while non-zero.
std::uint8_t SignboardCountdown(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                const TavroTypedGameplayContext& context, bool flagCountdown) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, true)) {
        return kBlockDecline;
    }
    const std::uint32_t actor = r.r[4];
    const std::uint32_t offset = flagCountdown ? 0x1F2 : 0x1B2;
    std::int16_t value = 0;
    std::uint32_t flags = 0;
    // The flag word at + 0x04 is read only for the + 0x1F2 count-down; the short circuit keeps the
    // other variant from failing on a word it does not use.
    if (!piece.Read<std::int16_t>(actor, offset, &value) ||
        (flagCountdown && !piece.Read<std::uint32_t>(actor, 0x04, &flags))) {
        return kBlockReadFailure;
    }
    // Counting on completed title frames keeps the authored duration at any rate: at 60 steps a
    // second about every second step counts, so a value of 10 lasts about 20 steps. Zero stays at
    // zero.
    const bool step = value != 0 && context.time->nativeFrameCrossed;
    const auto next = static_cast<std::int16_t>(value - (step ? 1 : 0));
    if (step) {
        piece.Write16(actor, offset, static_cast<std::uint16_t>(next));
    }
    // Bit 0 of the flag word is cleared on the step that takes the count from 2 to 1, not when it
    // reaches 0. Requiring step stops a held value of 2 from clearing the bit early.
    const bool clearFlag = flagCountdown && step && value == 2;
    if (clearFlag) {
        piece.Write32(actor, 0x04, flags & ~1u);
    }
    auto& s = TypedGameplayStatsStorage();
    // This variant leaves r0 and the condition flags as they were; only the + 0x1F2 count-down
    // passes its new value on to the guest.
    if (!flagCountdown) {
        return Counted(FinishBlock(piece, result, pc, 0x22C324), context.time, s.plaskit_state0_countdown_block_calls,
                       s.plaskit_state0_countdown_logical_advances, s.plaskit_state0_countdown_intermediate_holds);
    }
    r.r[0] = SignExtend16(next);
    // The compare is against 1 and uses the new count, so it reports equality on the very step
    // that clears the flag bit.
    piece.SetFlags(CompareFlags(SignExtend16(next), 1));
    const std::uint8_t code =
        Counted(FinishBlock(piece, result, pc, 0x22C350), context.time, s.plaskit_actor_flag_countdown_block_calls,
                s.plaskit_actor_flag_countdown_logical_advances, s.plaskit_actor_flag_countdown_intermediate_holds);
    if (code == kBlockDone && clearFlag) {
        ++s.plaskit_actor_flag_clears;
    }
    return code;
}

std::uint8_t ExecutePlaskitState0CountdownBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                const TavroTypedGameplayContext& context) {
    return SignboardCountdown(pc, piece, result, context, false);
}

std::uint8_t ExecutePlaskitActorFlagCountdownBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                   const TavroTypedGameplayContext& context) {
    return SignboardCountdown(pc, piece, result, context, true);
}

// Counts the byte at + 0x1F5 down once per title frame and branches on the value it had on entry.
// With value 1 on a crossing step, 0 is stored and put in r0, yet the exit is still 0x22C400; the
// next pass reads 0 and takes 0x22C380.
std::uint8_t ExecutePlaskitInteractionCooldownBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, true)) {
        return kBlockDecline;
    }
    std::uint8_t value = 0;
    if (!piece.Read<std::uint8_t>(r.r[4], 0x1F5, &value)) {
        return kBlockReadFailure;
    }
    const bool step = value != 0 && context.time->nativeFrameCrossed;
    const auto next = static_cast<std::uint8_t>(value - (step ? 1 : 0));
    if (step) {
        piece.Write8(r.r[4], 0x1F5, next);
    }
    r.r[0] = next;
    // The flags come from the old value, not from next, so they agree with the branch target
    // chosen below.
    piece.SetFlags(CompareFlags(value, 0));
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code =
        Counted(FinishBlock(piece, result, pc, value != 0 ? 0x22C400 : 0x22C380), context.time,
                s.plaskit_interaction_cooldown_block_calls, s.plaskit_interaction_cooldown_logical_advances,
                s.plaskit_interaction_cooldown_intermediate_holds);
    if (code == kBlockDone) {
        ++(value != 0 ? s.plaskit_interaction_cooldown_blocked_passes : s.plaskit_interaction_cooldown_ready_passes);
    }
    return code;
}

// Runs the lifetime at + 0x1AA for pieces whose state byte at + 0x1AC is 2. When the countdown
// reports its transition the state becomes 3, after which this block declines for that piece, so
// the transition happens once.
std::uint8_t ExecutePlaskitPieceLifetimeBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                              const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, true)) {
        return kBlockDecline;
    }
    const std::uint32_t actor = r.r[4];
    std::int16_t lifetime = 0;
    std::uint8_t stateByte = 0;
    if (!piece.Read<std::int16_t>(actor, 0x1AA, &lifetime) || !piece.Read<std::uint8_t>(actor, 0x1AC, &stateByte)) {
        return kBlockReadFailure;
    }
    if (stateByte != 2) {
        return kBlockDecline;
    }
    const auto step = tavro::gameplay::AdvanceActorAuthoredCountdownToTransition(lifetime, *context.time);
    if (step.decremented) {
        piece.Write16(actor, 0x1AA, step.countdown);
    }
    const bool transition = step.transition == 2;
    if (transition) {
        piece.Write8(actor, 0x1AC, 3);
    }
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x22CF20);
    if (code == kBlockDone) {
        ++s.actor_calls;
        ++s.plaskit_piece_lifetime_block_calls;
        // This split follows the frame crossing itself, not step.decremented, so it counts how
        // passes fell on the title's frame axis.
        ++(context.time->nativeFrameCrossed ? s.plaskit_piece_lifetime_logical_decrements
                                            : s.plaskit_piece_lifetime_intermediate_holds);
        if (transition) {
            ++s.plaskit_piece_lifetime_state_transitions;
            // A transition with a decrement means the count ran out on this step; one without
            // means the lifetime needed no further decrement to end.
            ++(step.decremented ? s.plaskit_piece_lifetime_zero_crossing_transitions
                                : s.plaskit_piece_lifetime_existing_zero_transitions);
        }
    }
    return code;
}

// Tests the phase byte at + 0x1A8 against the mask bits in r0 and picks the ripple path or the
// skip path; it writes nothing to the actor. The phase can hold the same value over several steps,
// so the time check keeps one authored event from being dispatched on each of them.
std::uint8_t ExecutePlaskitRippleEventGateBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, false)) {
        return kBlockDecline;
    }
    std::uint8_t mask = 0;
    if (!piece.Read<std::uint8_t>(r.r[4], 0x1A8, &mask)) {
        return kBlockReadFailure;
    }
    // Any shared bit counts: a byte of 6 with r0 = 2 is an event, with r0 = 1 it is not.
    const bool event = (mask & r.r[0]) != 0;
    const bool dispatch = tavro::gameplay::ShouldDispatchActorAuthoredEvent(event, *context.time);
    const std::uint8_t code = FinishBlock(piece, result, pc, dispatch ? 0x22D1EC : 0x22D364);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        ++s.plaskit_ripple_gate_calls;
        s.plaskit_ripple_dispatches += dispatch ? 1 : 0;
        s.plaskit_ripple_intermediate_suppressions += (event && !dispatch) ? 1 : 0;
    }
    return code;
}

// Moves the timer at + 0x1EE and the ramp value at + 0x1F0 together through
// AdvanceActorAuthoredRamp. Memory changes only on a stepped pass, while r1 and the flags are set
// on every pass because the guest code at 0x22C984 uses them next.
std::uint8_t ExecutePlaskitDrawGateRampBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                             const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !SignboardContext(piece, true) || r.r[7] != 0) {
        return kBlockDecline;
    }
    const std::uint32_t actor = r.r[4];
    std::int16_t timer = 0;
    std::int16_t value = 0;
    if (!piece.Read<std::int16_t>(actor, 0x1EE, &timer) || !piece.Read<std::int16_t>(actor, 0x1F0, &value)) {
        return kBlockReadFailure;
    }
    constexpr std::int16_t kThreshold = 8;
    const auto step = tavro::gameplay::AdvanceActorAuthoredRamp(timer, value, kThreshold, 255, 65, 0, 255, *context.time);
    if (step.stepped) {
        piece.Write16(actor, 0x1EE, static_cast<std::uint16_t>(step.timer));
        piece.Write16(actor, 0x1F0, static_cast<std::uint16_t>(step.value));
        // r0 goes down only with a real step; lowering it on held passes would let it drift from
        // the stored timer.
        r.r[0] -= 1;
    }
    // Without a step the value stays in range, so the title's clamp that follows does nothing.
    const bool rising = step.stepped ? step.direction == 1 : timer >= kThreshold;
    r.r[1] = SignExtend16(step.shownValue);
    // The flags use rawValue while r1 carries shownValue, so the guest's limit test sees the
    // number before it was clamped.
    piece.SetFlags(CompareFlags(SignExtend16(step.rawValue), rising ? 255 : 0));
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code =
        Counted(FinishBlock(piece, result, pc, 0x22C984), context.time, s.plaskit_draw_gate_ramp_block_calls,
                s.plaskit_draw_gate_ramp_logical_advances, s.plaskit_draw_gate_ramp_intermediate_holds);
    if (code == kBlockDone) {
        s.plaskit_draw_gate_ramp_inactive_passes += step.stepped ? 0 : 1;
        s.plaskit_draw_gate_ramp_increase_steps += step.direction == 1 ? 1 : 0;
        s.plaskit_draw_gate_ramp_decrease_steps += step.direction == 2 ? 1 : 0;
        s.plaskit_draw_gate_ramp_clamps += step.clamped ? 1 : 0;
    }
    return code;
}

// Advances one axis of the swing; the entry pc selects which. Unlike the counting blocks it moves
// on every step, scaled by updateRate and the title's rate factor, and so needs no time record.
// Registers and flags are first checked against memory, and a mismatch declines with nothing
// written.
std::uint8_t ExecutePlaskitOscillatorAxisBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                               const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (!SignboardContext(piece, true) || r.r[7] != 0) {
        return kBlockDecline;
    }
    // The pc picks the angle, velocity and direction offsets here and the exit address at the end;
    // all of them must belong to the same axis.
    const bool x = pc == 0x22CA9C;
    const std::uint32_t actor = r.r[4];
    const std::uint32_t angleOffset = x ? 0x1C0 : 0x1C4;
    const std::uint32_t velocityOffset = x ? 0x1C6 : 0x1CA;
    std::uint16_t angle = 0;
    std::uint16_t velocity = 0;
    std::uint8_t direction = 0;
    std::uint8_t ground = 0;
    std::uint16_t resetWord = 0;
    std::uint32_t minVelocity = 0;
    float rateFactor = 0.0f;
    if (!piece.Read<std::uint16_t>(actor, angleOffset, &angle) ||
        !piece.Read<std::uint16_t>(actor, velocityOffset, &velocity) ||
        !piece.Read<std::uint8_t>(actor, x ? 0x1CC : 0x1CD, &direction) ||
        !piece.Read<std::uint8_t>(actor, 0x1AC, &ground) || !piece.Read<std::uint16_t>(actor, 0x90, &resetWord) ||
        !piece.Read<std::uint32_t>(0x22CB00, 0, &minVelocity) || !piece.ReadFinite(0x33BE5C, 0, &rateFactor)) {
        return kBlockReadFailure;
    }
    // These are the flags of comparing the direction byte with 0: equal gives Z and C, while 1
    // gives C alone because nothing is borrowed. V is left out of the check.
    const std::uint32_t expectedFlags = direction == 0 ? (kCpsrZ | kCpsrC) : kCpsrC;
    if (r.r[0] != angle || r.r[1] != velocity || (r.cpsr & (kCpsrN | kCpsrZ | kCpsrC)) != expectedFlags ||
        (ground != 1 && ground != 2) || r.r[6] != (resetWord & 1u) || r.r[2] != minVelocity) {
        return kBlockDecline;
    }
    tavro::gameplay::ActorAngularOscillatorState osc;
    // The halfwords are read unsigned to match the zero-extended r0 and r1, then reinterpreted as
    // signed for the arithmetic: 0xF400 becomes -3072.
    osc.angle = static_cast<std::int16_t>(angle);
    osc.velocity = static_cast<std::int16_t>(velocity);
    osc.direction = direction != 0;
    constexpr std::int16_t kAcceleration = -3072;
    const auto step = tavro::gameplay::AdvanceActorAngularOscillator(
        osc, r.r[6] != 0, kAcceleration, static_cast<std::int16_t>(minVelocity), context.updateRate, rateFactor);
    // Declining here is still possible because no actor field has been written yet.
    if (!step.valid) {
        return kBlockDecline;
    }
    piece.Write16(actor, angleOffset, static_cast<std::uint16_t>(step.angle));
    piece.Write16(actor, velocityOffset, static_cast<std::uint16_t>(step.velocity));
    r.r[0] = SignExtend16(step.rawValue);
    // r0 must be set before this line, since the normal case compares the raw result in r0 with
    // the minimum velocity. After a reset the flags come from r6 against 0 instead.
    piece.SetFlags(step.reset ? CompareFlags(r.r[6], 0) : CompareFlags(r.r[0], SignExtend16(static_cast<std::int16_t>(minVelocity))));
    const std::uint8_t code = FinishBlock(piece, result, pc, x ? 0x22CB38 : 0x22CBB4);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        ++s.plaskit_oscillator_axis_block_calls;
        ++(x ? s.plaskit_oscillator_x_block_calls : s.plaskit_oscillator_y_block_calls);
        // With a rate factor of 0.5 the product is 1.0 at 30 steps a second and is not counted; at
        // 60 it is 0.5 and is.
        s.plaskit_oscillator_rate_adjusted_steps += static_cast<double>(rateFactor) * context.updateRate != 1.0 ? 1 : 0;
        s.plaskit_oscillator_ground_resets += step.reset ? 1 : 0;
        s.plaskit_oscillator_velocity_clamps += step.clamped ? 1 : 0;
    }
    return code;
}

}  // namespace

// Maps a guest entry address to the routine that replaces the code there; nullptr means no block
// in this table starts at that address.
TypedBlockRoutine ActorAuthoredBlockFor(std::uint32_t pc) {
    switch (pc) {
        case 0x1B6028:
            return ExecutePirtBlinkAdvanceBlock;
        case 0x1B6074:
            return ExecutePirtBlinkRngReturnBlock;
        case 0x22C2C4:
            return ExecutePlaskitPhaseAdvanceBlock;
        case 0x22C31C:
            return ExecutePlaskitState0CountdownBlock;
        case 0x22C32C:
            return ExecutePlaskitActorFlagCountdownBlock;
        case 0x22C374:
            return ExecutePlaskitInteractionCooldownBlock;
        case 0x22C93C:
            return ExecutePlaskitDrawGateRampBlock;
        // Both axes share one routine, which tells them apart by pc; any address other than
        // 0x22CA9C is handled as the second axis, so no further case may be added here without
        // changing it.
        case 0x22CA9C:
        case 0x22CB48:
            return ExecutePlaskitOscillatorAxisBlock;
        case 0x22CF00:
            return ExecutePlaskitPieceLifetimeBlock;
        case 0x22D1E0:
            return ExecutePlaskitRippleEventGateBlock;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
