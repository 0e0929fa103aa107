// Per-frame blocks of the title's actor update loop: the context and instance freeze timers and
// the two effect timers.

#include <cstdint>

#include "tavro_native/guest/gameplay/actor_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

// The timer byte sits at +0x02 from r0, and r0 is then replaced by the stepped timer, so the base
// is copied out first. Control goes on to 0x461474 whether the timer advanced or was held.
std::uint8_t ExecuteActorUpdateAllContextFreezeBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                     const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t base = r.r[0];
    if (context.time == nullptr || base == 0) {
        return kBlockDecline;
    }
    std::uint8_t timer = 0;
    if (!piece.Read<std::uint8_t>(base, 0x02, &timer)) {
        return kBlockReadFailure;
    }
    const auto step = tavro::gameplay::AdvanceActorContextFreezeTimer(timer, *context.time);
    // Memory is written on an advance alone; between logical steps the byte stays as it is, while
    // r0 still receives the held value.
    if (step.advanced) {
        piece.Write8(base, 0x02, step.timer);
    }
    r.r[0] = step.timer;
    // The flags and r1 follow the timer as loaded, not as stepped. If a loaded 1 steps to 0, r0
    // becomes 0 but the flags still describe a non-zero load, and r1 still receives the base.
    if (timer != 0) {
        r.r[1] = base;
        piece.SetFlags(kCpsrC);
    } else {
        piece.SetFlags(kCpsrZ | kCpsrC);
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x461474);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        CountTimedBlock(*context.time, s.actor_update_all_context_freeze_block_calls,
                        s.actor_update_all_context_freeze_logical_advances,
                        s.actor_update_all_context_freeze_intermediate_holds);
    }
    return code;
}

std::uint8_t ExecuteActorUpdateAllInstanceFreezeBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                      const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t actor = r.r[4];
    // Besides a non-null actor in r4, the block expects r0 to point 0x100 into the same actor. A
    // mismatch means the registers do not describe this spot in the loop, so nothing is read.
    if (context.time == nullptr || actor == 0 || r.r[0] != actor + 0x100) {
        return kBlockDecline;
    }
    std::uint16_t timer = 0;
    if (!piece.Read<std::uint16_t>(actor, 0x118, &timer)) {
        return kBlockReadFailure;
    }
    const auto step = tavro::gameplay::AdvanceActorInstanceFreezeTimer(timer, *context.time);
    if (step.advanced) {
        piece.Write16(actor, 0x118, step.timer);
    }
    r.r[1] = step.timer;
    // A non-zero load takes Z from the stepped timer and leaves C clear, whereas a zero load sets
    // both Z and C. So 1 stepping to 0 gives Z without C, and a timer already at 0 gives Z with C.
    if (timer != 0) {
        // N, Z and C cleared, V kept.
        r.cpsr &= ~(kCpsrN | kCpsrZ | kCpsrC);
        if (step.timer == 0) {
            r.cpsr |= kCpsrZ;
        }
    } else {
        piece.SetFlags(kCpsrZ | kCpsrC);
    }
    // The gate: step.zero selects 0x461750 and anything else 0x4617C4. The pass and skip counters
    // below use the same condition, so they match the path taken.
    const std::uint8_t code = FinishBlock(piece, result, pc, step.zero ? 0x461750 : 0x4617C4);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        CountTimedBlock(*context.time, s.actor_update_all_instance_freeze_block_calls,
                        s.actor_update_all_instance_freeze_logical_advances,
                        s.actor_update_all_instance_freeze_intermediate_holds);
        ++(step.zero ? s.actor_update_all_instance_freeze_gate_passes : s.actor_update_all_instance_freeze_gate_skips);
    }
    return code;
}

std::uint8_t ExecuteActorUpdateAllEffectTimersBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t actor = r.r[4];
    if (context.time == nullptr || actor == 0 || r.r[0] != actor + 0x100) {
        return kBlockDecline;
    }
    std::uint16_t first = 0;
    std::int16_t second = 0;
    // Both timers are loaded before either is stepped, so a failure on the second leaves the first
    // unchanged too. The first is unsigned and the second signed, which matters for the extension
    // into r1 below.
    if (!piece.Read<std::uint16_t>(actor, 0x11A, &first) || !piece.Read<std::int16_t>(actor, 0x19C, &second)) {
        return kBlockReadFailure;
    }
    const auto step = tavro::gameplay::AdvanceActorEffectTimers(first, second, *context.time);
    // The two fields advance independently, so each store has its own guard.
    if (step.firstAdvanced) {
        piece.Write16(actor, 0x11A, step.first);
    }
    if (step.secondAdvanced) {
        piece.Write16(actor, 0x19C, static_cast<std::uint16_t>(step.second));
    }
    // The stepped second timer is sign-extended to 32 bits, so -1 arrives in r1 as 0xFFFFFFFF.
    r.r[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(step.second));
    // The comparison uses the second timer as loaded. When it goes from 1 to 0, r1 holds 0 while
    // the flags still say non-zero, so the two must not be derived from one value.
    piece.SetFlags(CompareFlags(static_cast<std::uint32_t>(static_cast<std::int32_t>(second)), 0));
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x4617A4);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.actor_calls;
        ++s.actor_update_all_effect_timer_block_calls;
        // Counted per timer field: two fields each call.
        if (context.time->nativeFrameCrossed) {
            s.actor_update_all_effect_timer_logical_field_advances += 2;
        } else {
            s.actor_update_all_effect_timer_intermediate_field_holds += 2;
        }
    }
    return code;
}

}  // namespace

// Each address is the entry of one block inside the loop; any other address gives nullptr. These
// blocks continue at fixed addresses rather than at r14.
TypedBlockRoutine ActorUpdateBlockFor(std::uint32_t pc) {
    switch (pc) {
        case 0x461460:
            return ExecuteActorUpdateAllContextFreezeBlock;
        case 0x461730:
            return ExecuteActorUpdateAllInstanceFreezeBlock;
        case 0x461784:
            return ExecuteActorUpdateAllEffectTimersBlock;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
