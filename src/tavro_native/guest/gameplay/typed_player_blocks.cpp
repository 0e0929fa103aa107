// Per-frame player blocks (respawn damage, fishing item, melee action and underwater timers) and
// the player's equipment queries and small setters that return to r14.

#include <bit>
#include <cstdint>

#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/gameplay/player_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

// The cast through a signed 32-bit value copies the sign into the top bits, so -3 becomes
// 0xFFFFFFFD and 5 stays 5. A guest register holds a signed byte load in the same form, which lets
// the blocks compare registers with fields directly.
std::uint32_t SignExtend8(std::int8_t v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

// Returns the finish code unchanged and touches the counters when it is kBlockDone. FinishBlock
// runs while the first argument is evaluated, so a block whose finish fails leaves the statistics
// as they were.
std::uint8_t CountedPlayerBlock(std::uint8_t code, const gp::TimeContext& time, std::uint64_t& blockCalls,
                                std::uint64_t& logical, std::uint64_t& holds) {
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().player_calls;
        CountTimedBlock(time, blockCalls, logical, holds);
    }
    return code;
}

// Expects r4 to hold the player, r6 to hold player + 0x2000 and r0 to hold the signed byte at
// 0x249E, already loaded. A mismatch declines before anything is queued, and an unreadable field
// is reported separately as a read failure.
std::uint8_t ExecutePlayerRespawnDamageAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[6] != player + 0x2000) {
        return kBlockDecline;
    }
    std::int8_t value = 0;
    if (!piece.Read<std::int8_t>(player, 0x249E, &value)) {
        return kBlockReadFailure;
    }
    // Zero and positive values do not belong to this block. The second test makes sure r0 still
    // agrees with memory: a byte of 0xFE needs r0 to be 0xFFFFFFFE.
    if (value >= 0 || SignExtend8(value) != r.r[0]) {
        return kBlockDecline;
    }
    std::int8_t next = value;
    const bool reachedZero = gp::PlayerAdvanceRespawnDamageState(next, *context.time);
    if (next != value) {
        piece.Write8(player, 0x249E, static_cast<std::uint8_t>(next));
    }
    // Both r0 and the flags describe the new value here, while the fishing and melee blocks take
    // their flags from the old one. A new value of 0 gives Z and C; one still below zero gives N
    // and C.
    r.r[0] = SignExtend8(next);
    piece.SetFlags(CompareFlags(r.r[0], 0));
    auto& s = TypedGameplayStatsStorage();
    // The helper's answer picks the exit: 0x250B1C once the value has reached zero, 0x250B44 while
    // it has not.
    const std::uint8_t code =
        CountedPlayerBlock(FinishBlock(piece, result, pc, reachedZero ? 0x250B1C : 0x250B44), *context.time,
                           s.respawn_damage_block_calls, s.respawn_damage_logical_advances,
                           s.respawn_damage_intermediate_holds);
    if (code == kBlockDone && reachedZero) {
        ++s.respawn_damage_audio_dispatches;  // the title's sound request follows
    }
    return code;
}

// Runs with r0 equal to 2, the same number that is handed to the helper as its second argument.
// Both r6 and r7 must already hold their offsets from the player, 0x2000 and 0x2200, because the
// code after the exit may go on using them.
std::uint8_t ExecutePlayerFishingStateRecoveryBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[0] != 2 || r.r[6] != player + 0x2000 ||
        r.r[7] != player + 0x2200) {
        return kBlockDecline;
    }
    std::int16_t value = 0;
    if (!piece.Read<std::int16_t>(player, 0x2248, &value)) {
        return kBlockReadFailure;
    }
    std::int16_t next = value;
    gp::PlayerAdvanceFishingItemStateTowardReady(next, 2, *context.time);
    if (next != value) {
        piece.Write16(player, 0x2248, static_cast<std::uint16_t>(next));
    }
    // r0 receives the stepped value, but the flags compare the value from before the step with
    // zero. If the helper turned 1 into 0, r0 would be 0 while Z stayed clear.
    r.r[0] = SignExtend16(next);
    piece.SetFlags(CompareFlags(SignExtend16(value), 0));
    auto& s = TypedGameplayStatsStorage();
    return CountedPlayerBlock(FinishBlock(piece, result, pc, 0x251384), *context.time, s.fishing_state_block_calls,
                              s.fishing_state_logical_advances, s.fishing_state_intermediate_holds);
}

// Timer and combo are read together because one helper call may change both. Each byte is written
// back on its own, so an unchanged one queues no write.
std::uint8_t ExecutePlayerMeleeActionTimerBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[6] != player + 0x2000 || r.r[7] != player + 0x2200) {
        return kBlockDecline;
    }
    gp::PlayerMeleeActionTimingState timing;
    if (!piece.Read<std::int8_t>(player, 0x2228, &timing.timer) ||
        !piece.Read<std::uint8_t>(player, 0x2229, &timing.combo)) {
        return kBlockReadFailure;
    }
    // This copy is needed after the update for three things: finding which bytes changed, setting
    // the flags from the old timer, and spotting a combo that was cleared.
    const gp::PlayerMeleeActionTimingState before = timing;
    gp::PlayerUpdateMeleeActionTiming(timing, *context.time);
    if (timing.timer != before.timer) {
        piece.Write8(player, 0x2228, static_cast<std::uint8_t>(timing.timer));
    }
    if (timing.combo != before.combo) {
        piece.Write8(player, 0x2229, timing.combo);
    }
    r.r[0] = SignExtend8(timing.timer);
    piece.SetFlags(CompareFlags(SignExtend8(before.timer), 0));
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code =
        CountedPlayerBlock(FinishBlock(piece, result, pc, 0x2518D4), *context.time, s.melee_action_timer_block_calls,
                           s.melee_action_timer_logical_advances, s.melee_action_timer_intermediate_holds);
    // Counts a change from nonzero to zero. A combo that was already 0 before the call does not
    // count as a clear.
    if (code == kBlockDone && before.combo != 0 && timing.combo == 0) {
        ++s.melee_action_combo_clears;
    }
    return code;
}

// Shared body of the reset and increment blocks. Both need r4 as the player and r7 as player +
// 0x2200, and both leave through 0x252064 with the new timer in r0.
std::uint8_t UnderwaterTimer(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                             const TavroTypedGameplayContext& context, bool increment) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[7] != player + 0x2200) {
        return kBlockDecline;
    }
    std::uint16_t timer = 0;
    if (!piece.Read<std::uint16_t>(player, 0x2224, &timer)) {
        return kBlockReadFailure;
    }
    // The increment entry comes after a comparison, so r0 must hold the timer and r1 the limit
    // 450. A timer of 449 is accepted and 450 is declined. The reset entry has no such register
    // state and skips the test.
    if (increment && (r.r[0] != timer || timer >= 450 || r.r[1] != 450)) {
        return kBlockDecline;
    }
    std::uint16_t next = timer;
    gp::PlayerUpdateUnderwaterTimer(next, increment, *context.time);
    // A reset queues its store even when the timer already has the new value; an increment stores
    // after a real change.
    if (!increment || next != timer) {
        piece.Write16(player, 0x2224, next);
    }
    r.r[0] = next;
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x252064);
    // Each finished call adds to two counters: one for reset or increment, and one for whether
    // this step crossed a native frame.
    if (code == kBlockDone) {
        ++s.player_calls;
        ++(increment ? s.underwater_timer_increment_block_calls : s.underwater_timer_reset_block_calls);
        ++(context.time->nativeFrameCrossed ? s.underwater_timer_logical_advances
                                            : s.underwater_timer_intermediate_holds);
    }
    return code;
}

std::uint8_t ExecutePlayerUnderwaterTimerResetBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    return UnderwaterTimer(pc, piece, result, context, false);
}

std::uint8_t ExecutePlayerUnderwaterTimerIncrementBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                        const TavroTypedGameplayContext& context) {
    return UnderwaterTimer(pc, piece, result, context, true);
}

// Ends a routine that stands for a whole guest function: the exit target is the caller's return
// address in r14. Callers must have placed the result in the registers first, since FinishBlock
// commits them. No time context is involved, so just the player call is counted.
std::uint8_t ReturnPlayer(Piece& piece, ExecutionResult* result, std::uint32_t pc) {
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().player_calls;
    }
    return code;
}

// Five guest entry points share this body because they need the same three fields. The player
// pointer is copied out of r0 first, since r0 is also where the answer goes.
std::uint8_t ExecutePlayerEquipmentQuery(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                         const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    gp::PlayerEquipmentState equipment;
    std::uint32_t handBusy = 0;
    if (player == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    if (!piece.Read<std::int8_t>(player, 0x1A9, &equipment.heldItemAction) ||
        !piece.Read<std::uint32_t>(player, 0x1710, &equipment.stateFlags) ||
        !piece.Read<std::uint32_t>(player, 0x1224, &handBusy)) {
        return kBlockReadFailure;
    }
    // The guest field is a whole word, and any nonzero value counts as busy.
    equipment.handBusy = handBusy != 0;
    // The entry address selects the question. Yes-or-no answers are normalized to 1 or 0, while
    // the explosive and item mask queries return the helper's number.
    switch (pc) {
        case 0x3279DC:
            r.r[0] = static_cast<std::uint32_t>(gp::PlayerGetExplosiveHeld(equipment));
            break;
        case 0x34D4B0:
            r.r[0] = gp::PlayerHasFreeTethrockHand(equipment) ? 1 : 0;
            break;
        case 0x34DD2C:
            r.r[0] = gp::PlayerItemInHandMask(equipment);
            break;
        case 0x355A60:
            r.r[0] = gp::PlayerHoldsTethrock(equipment) ? 1 : 0;
            break;
        // Within PlayerBlockFor's table this is 0x35D260. An address added to that table without a
        // case here would land on this two-handed weapon answer.
        default:
            r.r[0] = gp::PlayerHoldsTwoHandedWeapon(equipment) ? 1 : 0;
            break;
    }
    return ReturnPlayer(piece, result, pc);
}

// Reads the flag word at 0x29B8, lets the helper change it and stores it if it differs. It returns
// through r14 like the queries.
std::uint8_t ExecutePlayerSetRuntimeFlag200(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                            const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    std::uint32_t flags = 0;
    if (player == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    if (!piece.Read<std::uint32_t>(player, 0x29B8, &flags)) {
        return kBlockReadFailure;
    }
    const std::uint32_t before = flags;
    // The argument in r1 turns the flag on when it is exactly 1; a value such as 2 is passed on as
    // false.
    gp::PlayerSetRuntimeFlag200(flags, r.r[1] == 1);
    if (flags != before) {
        piece.Write32(player, 0x29B8, flags);
    }
    // r0 is left as the address player + 0x2000 and carries no success value. Code that runs after
    // the return sees this register content.
    r.r[0] = player + 0x2000;
    return ReturnPlayer(piece, result, pc);
}

// r0 is not the player here but an object whose word at 0x20AC points to the player. The incoming
// r1 and the low byte of r2 go to the helper as the new action data.
std::uint8_t ExecutePlayerSetCutsceneAction(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                            const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    std::uint32_t player = 0;
    gp::PlayerCutsceneActionState action;
    if (r.r[0] == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The order of these tests matters: the player pointer must be loaded and found nonzero before
    // it serves as a base for the other reads. A null pointer here counts as a read failure, while
    // a null r0 declines.
    if (!piece.Read<std::uint32_t>(r.r[0], 0x20AC, &player) || player == 0 ||
        !piece.Read<std::uint8_t>(player, 0x12BC, &action.action) ||
        !piece.Read<std::uint32_t>(player, 0x12C0, &action.target) ||
        !piece.Read<std::uint16_t>(player, 0x12E2, &action.flag)) {
        return kBlockReadFailure;
    }
    // Two entry points share the routine, and the last argument tells the helper whether the call
    // came in at 0x36E980 or at 0x330D5C.
    gp::PlayerSetCutsceneAction(action, r.r[1], static_cast<std::uint8_t>(r.r[2]), pc == 0x36E980);
    // All three fields are stored whether or not they changed, and r0 then reports 1 on each
    // successful call.
    piece.Write8(player, 0x12BC, action.action);
    piece.Write32(player, 0x12C0, action.target);
    piece.Write16(player, 0x12E2, action.flag);
    r.r[0] = 1;
    return ReturnPlayer(piece, result, pc);
}

// r4 = player with r6 = r4 + 0x2000 and, where the block needs it, the stack word at r13 + 0x40
// holding r4 + 0x2400 (the title keeps that address in its frame).
bool PlayerFrameContext(const Piece& piece, bool withStackWord) {
    const GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    std::uint32_t word = 0;
    // The stack word is read when the caller asks for it and the register tests have passed. A
    // failed read gives false, so the calling block declines and does not report a read failure.
    return player != 0 && r.r[6] == player + 0x2000 &&
           (!withStackWord || (piece.Read<std::uint32_t>(r.r[13], 0x40, &word) && word == player + 0x2400));
}

// Steps four byte counters in one helper call, then reproduces the register, stack and flag
// results of the guest code and branches on two state bits.
std::uint8_t ExecutePlayerCommonCountdownBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                               const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !PlayerFrameContext(piece, true)) {
        return kBlockDecline;
    }
    const std::uint32_t player = r.r[4];
    // The position in this list ties each offset to its slot in before, to the countdown state's
    // fields and to after. Changing the order in one place would store a counter into another
    // one's byte.
    constexpr std::uint32_t kOffsets[4] = {0x247E, 0x227A, 0x249F, 0x2482};
    std::uint8_t before[4] = {};
    std::uint32_t flags = 0;
    for (int i = 0; i < 4; ++i) {
        if (!piece.Read<std::uint8_t>(player, kOffsets[i], &before[i])) {
            return kBlockReadFailure;
        }
    }
    // The stack slot's address is checked here, before any work, because the later store to r13 +
    // 0x3C does not look at its return value.
    if (!piece.Read<std::uint32_t>(player, 0x1710, &flags) || !FieldAddress(r.r[13], 0x3C, 4)) {
        return kBlockReadFailure;
    }
    gp::PlayerCommonCountdownState counts{before[0], before[1], before[2], before[3]};
    gp::PlayerUpdateCommonCountdowns(counts, *context.time);
    const std::uint8_t after[4] = {counts.first, counts.second, counts.third, counts.fourth};
    std::uint64_t fieldAdvances = 0;
    std::uint64_t fieldHolds = 0;
    for (int i = 0; i < 4; ++i) {
        if (after[i] != before[i]) {
            piece.Write8(player, kOffsets[i], after[i]);
        }
        // Index 2 is left out because it has its own counter further down, and a counter already
        // at 0 has nothing to advance or hold. If 3, 0, 5, 1 became 2, 0, 4, 0, this would record
        // two field advances and no holds.
        if (i != 2 && before[i] != 0) {
            ++(after[i] != before[i] ? fieldAdvances : fieldHolds);
        }
    }
    piece.Write32(r.r[13], 0x3C, r.r[10] + 0x208C);
    // The mask is 0x22000000, and both bits must be set. A flag word of 0x02000000 has one of them
    // and takes the other exit.
    constexpr std::uint32_t kBothBits = (1u << 25) | (1u << 29);
    const bool both = (flags & kBothBits) == kBothBits;
    r.r[0] = flags;
    r.r[1] = r.r[10] + 0x208C;
    // The invincibility block at 0x250BE4, one of the two exits, declines unless r5 holds player +
    // 0x1000, so this value has to be in place before the branch.
    r.r[5] = player + 0x1000;
    // Z alone is replaced, and N, C and V keep what the guest had. Z is clear when both bits are
    // set, matching the exit to 0x250BB4.
    r.cpsr = both ? (r.cpsr & ~kCpsrZ) : (r.cpsr | kCpsrZ);
    const std::uint8_t code = FinishBlock(piece, result, pc, both ? 0x250BB4 : 0x250BE4);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.player_calls;
        ++s.common_countdown_block_calls;
        s.common_countdown_logical_field_advances += fieldAdvances;
        s.common_countdown_logical_field_intermediate_holds += fieldHolds;
        s.fairy_revive_grace_timer_advances += after[2] != before[2] ? 1 : 0;
    }
    return code;
}

// The sign of the timer splits this block three ways, and each way leaves different values in r0
// and the flags. It exits to 0x250C30, which PlayerBlockFor maps to the damage run timer block.
std::uint8_t ExecutePlayerInvincibilityTimerBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                  const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    if (context.time == nullptr || !PlayerFrameContext(piece, true) || r.r[5] != r.r[4] + 0x1000) {
        return kBlockDecline;
    }
    const std::uint32_t player = r.r[4];
    std::int8_t timer = 0;
    std::uint32_t action = 0;
    if (!piece.Read<std::int8_t>(player, 0x2488, &timer) || !piece.Read<std::uint32_t>(player, 0x1708, &action)) {
        return kBlockReadFailure;
    }
    // hold stays false for zero and negative timers, since the action list is searched for
    // positive ones.
    bool hold = false;
    std::uint32_t compareFlags = 0;
    if (timer > 0) {
        // The actions that keep a positive timer, compared in the title's order until one matches.
        for (std::uint32_t at = 0x251314; at <= 0x251320 && !hold; at += 4) {
            std::uint32_t word = 0;
            if (!piece.Read<std::uint32_t>(at, 0, &word)) {
                return kBlockReadFailure;
            }
            r.r[2] = word;
            compareFlags = CompareFlags(action, word);
            hold = action == word;
        }
    }
    std::int8_t next = timer;
    gp::PlayerUpdateInvincibilityTimer(next, hold, *context.time);
    if (next != timer) {
        piece.Write8(player, 0x2488, static_cast<std::uint8_t>(next));
    }
    // Everything from here to the flags is derived from the timer before the update. With a timer
    // of -5, r1 is 0xFFFFFFFB and r0 is 0xFFFFFFFC, even if the helper left the stored byte alone.
    r.r[1] = SignExtend8(timer);
    if (timer < 0) {
        r.r[0] = SignExtend8(timer) + 1;
        piece.SetFlags(kCpsrN | kCpsrC);
    } else if (timer == 0) {
        r.r[0] = player + 0x2400;
        piece.SetFlags(kCpsrZ | kCpsrC);
    } else {
        // A held timer leaves the matching action in r0. Otherwise r0 is the old timer less one,
        // so 5 gives 4.
        r.r[0] = hold ? action : SignExtend8(timer) - 1;
        piece.SetFlags(compareFlags);
    }
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = CountedPlayerBlock(FinishBlock(piece, result, pc, 0x250C30), *context.time,
                                                 s.invincibility_timer_block_calls, s.invincibility_timer_logical_advances,
                                                 s.invincibility_timer_intermediate_holds);
    if (code == kBlockDone && hold) {
        ++s.invincibility_timer_positive_action_holds;
    }
    return code;
}

// Needs r0 equal to r10 and r1 equal to the player, besides the usual r4 and r6. The block leaves
// these as they are because it exits into a call that can take them as arguments.
std::uint8_t ExecutePlayerDamageRunTimerBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                              const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || !PlayerFrameContext(piece, false) || r.r[0] != r.r[10] || r.r[1] != player) {
        return kBlockDecline;
    }
    std::uint8_t timer = 0;
    if (!piece.Read<std::uint8_t>(player, 0x227C, &timer)) {
        return kBlockReadFailure;
    }
    // The incoming flags must fit an earlier comparison of this timer with zero: Z set exactly
    // when the byte is 0, and C set because subtracting 0 never borrows. Other flags mean the
    // registers belong to a different state, so the block declines.
    if (((r.cpsr & kCpsrZ) != 0) != (timer == 0) || (r.cpsr & kCpsrC) == 0) {
        return kBlockDecline;
    }
    std::uint8_t next = timer;
    gp::PlayerUpdateDamageRunTimer(next, *context.time);
    if (next != timer) {
        piece.Write8(player, 0x227C, next);
    }
    // The exit enters the routine at 0x3C45F4 as a call, so r14 must hold the address where the
    // guest resumes afterwards.
    r.r[14] = 0x250C4C;
    auto& s = TypedGameplayStatsStorage();
    return CountedPlayerBlock(FinishBlock(piece, result, pc, 0x3C45F4), *context.time, s.damage_run_timer_block_calls,
                              s.damage_run_timer_logical_advances, s.damage_run_timer_intermediate_holds);
}

// The byte at 0x174F goes through the helper, while the flags are rebuilt separately from the
// value the guest code would have compared with 254.
std::uint8_t ExecutePlayerAttentionPersistenceAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                           const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[5] != player + 0x1000) {
        return kBlockDecline;
    }
    std::uint8_t counter = 0;
    if (!piece.Read<std::uint8_t>(player, 0x174F, &counter)) {
        return kBlockReadFailure;
    }
    std::uint8_t next = counter;
    gp::PlayerAdvanceAttentionPersistenceCounter(next, *context.time);
    if (next != counter) {
        piece.Write8(player, 0x174F, next);
    }
    const bool logical = context.time->nativeFrameCrossed;
    // On a native frame the guest compares the incremented byte; otherwise the counter as it
    // stands. The cast keeps 8 bits, so 255 wraps to 0.
    const auto compared = static_cast<std::uint8_t>(counter + (logical ? 1 : 0));
    r.r[0] = next;
    // These are the flags of comparing with 254. On a native frame 252 gives 253 and N, 253 gives
    // 254 and Z with C, and 254 gives 255 and C alone.
    piece.SetFlags(compared < 254 ? kCpsrN : compared == 254 ? (kCpsrZ | kCpsrC) : kCpsrC);
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = CountedPlayerBlock(FinishBlock(piece, result, pc, 0x251044), *context.time,
                                                 s.attention_persistence_block_calls,
                                                 s.attention_persistence_logical_advances,
                                                 s.attention_persistence_intermediate_holds);
    if (code == kBlockDone && logical && counter == 254) {
        ++s.attention_persistence_saturation_holds;
    }
    return code;
}

// Shared body for both halves of the turn timer. r4 is a record with a signed 16-bit timer at
// offset 2, not the player, and r3 must already hold that timer.
std::uint8_t RandomTurnTimer(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                             const TavroTypedGameplayContext& context, bool refresh) {
    GuestState& r = piece.regs;
    const std::uint32_t record = r.r[4];
    if (context.time == nullptr || record == 0) {
        return kBlockDecline;
    }
    std::int16_t timer = 0;
    if (!piece.Read<std::int16_t>(record, 0x02, &timer)) {
        return kBlockReadFailure;
    }
    // The two entries divide the cases between them: refresh takes a timer of exactly 0, and
    // decrement takes a nonzero one. In both, r3 has to match memory after sign extension.
    if (refresh ? (timer != 0 || r.r[3] != 0) : (timer == 0 || r.r[3] != SignExtend16(timer))) {
        return kBlockDecline;
    }
    const bool logical = context.time->nativeFrameCrossed;
    std::int16_t next = timer;
    const bool ready = gp::PlayerAdvanceRandomTurnTimer(next, *context.time);
    if (next != timer) {
        piece.Write16(record, 0x02, static_cast<std::uint16_t>(next));
    }
    r.r[3] = SignExtend16(next);
    piece.SetFlags(CompareFlags(r.r[3], 0));
    std::uint32_t target = 0;
    if (refresh) {
        // A random number is requested on native frames alone. The in-between steps jump past the
        // request to 0x2534A0, so extra frames do not draw from the random sequence.
        target = logical ? kTitleRandomRoutine : 0x2534A0;
        if (logical) {
            // The random routine returns through r14, so the guest carries on at 0x253468 with the
            // number it was given.
            r.r[14] = 0x253468;
        }
    } else {
        // A decrement that arrives at 0 goes to 0x253460, the refresh block's own entry. The r3 of
        // 0 set above is what that block tests for.
        target = ready && next == 0 ? 0x253460 : 0x25346C;
    }
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = FinishBlock(piece, result, pc, target);
    if (code == kBlockDone) {
        ++s.player_calls;
        ++(refresh ? s.random_turn_timer_refresh_block_calls : s.random_turn_timer_decrement_block_calls);
        ++(logical ? s.random_turn_timer_logical_advances : s.random_turn_timer_intermediate_holds);
        // Refresh steps also record whether the random request went out or was held back.
        if (refresh) {
            ++(logical ? s.random_turn_timer_rng_dispatches : s.random_turn_timer_rng_intermediate_suppressions);
        }
    }
    return code;
}

std::uint8_t ExecutePlayerRandomTurnTimerDecrementBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                        const TavroTypedGameplayContext& context) {
    return RandomTurnTimer(pc, piece, result, context, false);
}

std::uint8_t ExecutePlayerRandomTurnTimerRefreshBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                      const TavroTypedGameplayContext& context) {
    return RandomTurnTimer(pc, piece, result, context, true);
}

// Note that r5 must be player + 0x2000 here, while the attention and invincibility blocks want
// player + 0x1000 in the same register.
std::uint8_t ExecutePlayerDamageFlickerCounterBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                    const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    if (context.time == nullptr || player == 0 || r.r[5] != player + 0x2000) {
        return kBlockDecline;
    }
    std::uint8_t counter = 0;
    if (!piece.Read<std::uint8_t>(player, 0x227B, &counter)) {
        return kBlockReadFailure;
    }
    const auto incoming = static_cast<std::int32_t>(r.r[11]);
    // r11 is read as signed and limited to 8 through 40, so -1 and 3 become 8, 20 stays 20 and 55
    // becomes 40.
    const std::int32_t step = incoming < 8 ? 8 : incoming > 40 ? 40 : incoming;
    std::uint8_t next = counter;
    gp::PlayerAdvanceDamageFlickerAnimationCounter(next, static_cast<std::uint8_t>(step), *context.time);
    if (next != counter) {
        piece.Write8(player, 0x227B, next);
    }
    // This is the plain sum of old counter and step, without wrapping to a byte: 250 and 40 give
    // 290. It does not depend on what the helper stored.
    r.r[0] = counter + static_cast<std::uint32_t>(step);
    r.r[11] = static_cast<std::uint32_t>(step);
    // The flags come from the last comparison of the unlimited value: with 8 if it was below 8,
    // otherwise with 40. An input of 3 gives N, and 55 gives C.
    piece.SetFlags(CompareFlags(static_cast<std::uint32_t>(incoming), incoming < 8 ? 8 : 40));
    auto& s = TypedGameplayStatsStorage();
    return CountedPlayerBlock(FinishBlock(piece, result, pc, 0x4BF6F8), *context.time,
                              s.damage_flicker_counter_block_calls, s.damage_flicker_counter_logical_advances,
                              s.damage_flicker_counter_intermediate_holds);
}

std::uint8_t ExecutePlayerMeleeWeaponTipComboAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                          const TavroTypedGameplayContext& context) {
    using namespace tavro::recomp::a32;
    GuestState& r = piece.regs;
    // r0 arrives as player + 0x2000, so a smaller value would wrap when the offset is taken off.
    // r2 is the address that receives the float result and must not be null.
    if (context.time == nullptr || r.r[0] < 0x2000 || r.r[2] == 0) {
        return kBlockDecline;
    }
    const std::uint32_t player = r.r[0] - 0x2000;
    std::uint8_t combo = 0;
    float kf = 0.0f;
    float cf = 0.0f;
    if (!piece.Read<std::uint8_t>(player, 0x2229, &combo) || !piece.ReadFinite(0x313CC0, 0, &kf) ||
        !piece.ReadFinite(0x313CC4, 0, &cf)) {
        return kBlockReadFailure;
    }
    // The constants go on as raw bit patterns because the VFP helpers work on guest register bits,
    // which keeps rounding and status flags under the guest's fpscr.
    const auto k = std::bit_cast<std::uint32_t>(kf);
    const auto c = std::bit_cast<std::uint32_t>(cf);
    if (combo < 3 || r.r[1] != combo) {
        return kBlockDecline;
    }
    std::uint8_t next = combo;
    gp::PlayerAdvanceMeleeWeaponTipComboState(next, *context.time);
    if (next != combo) {
        piece.Write8(player, 0x2229, next);
    }
    // The factor uses the combo after the update, so a combo of 3 that stays 3 gives 6. A combo
    // above 9 makes it negative, which is why the conversion below is the signed one.
    const auto remaining = static_cast<std::uint32_t>(9 - static_cast<std::int32_t>(next));
    // The three operations have to stay in this order, since each reads a register set by the one
    // before. The last one scales the value the guest passed in through the first VFP register.
    r.vfp[2] = GuestVfp(r, VfpBinary32FromSigned(remaining, r.fpscr));
    r.vfp[1] = GuestVfp(r, VfpBinary32MultiplyAccumulate(c, r.vfp[2], k, r.fpscr));
    r.vfp[0] = GuestVfp(r, VfpBinary32Multiply(r.vfp[0], r.vfp[1], r.fpscr));
    r.vfp[3] = k;
    // The store is only queued, so declining at this point still leaves guest memory and the live
    // registers unchanged.
    if (!piece.Write32(r.r[2], 0, r.vfp[0])) {
        return kBlockDecline;
    }
    r.r[0] = remaining;
    r.r[1] = next;
    auto& s = TypedGameplayStatsStorage();
    return CountedPlayerBlock(FinishBlock(piece, result, pc, 0x313C74), *context.time,
                              s.melee_weapon_tip_combo_block_calls, s.melee_weapon_tip_combo_logical_advances,
                              s.melee_weapon_tip_combo_intermediate_holds);
}

std::uint8_t ExecutePlayerUpdateHostileLockOn(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                              const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    gp::PlayerLockOnState lock;
    std::uint32_t target = 0;
    float value = 0.0f;
    if (player == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // A null target is a normal case: its flags are not read and hasTarget becomes false. The
    // compared field may hold any float, but ReadFinite turns an infinite or NaN constant at
    // 0x3495DC into a read failure.
    if (!piece.Read<std::uint32_t>(player, 0x16F8, &target) ||
        (target != 0 && !piece.Read<std::uint32_t>(target, 0x04, &lock.targetFlags)) ||
        !piece.Read<std::uint32_t>(player, 0x1710, &lock.stateFlags) ||
        !piece.Read<float>(player, 0x221C, &lock.compareValue) ||
        !piece.Read<std::uint16_t>(player, 0xBE, &lock.sourceWord) ||
        !piece.Read<std::uint16_t>(player, 0x2220, &lock.copiedWord) || !piece.ReadFinite(0x3495DC, 0, &value)) {
        return kBlockReadFailure;
    }
    lock.hasTarget = target != 0;
    // The helper edits the lock state in place and also returns the answer for r0, so a copy is
    // kept to tell which of the two writable fields need a store.
    const gp::PlayerLockOnState before = lock;
    r.r[0] = gp::PlayerUpdateHostileLockOn(lock, value) ? 1 : 0;
    if (lock.stateFlags != before.stateFlags) {
        piece.Write32(player, 0x1710, lock.stateFlags);
    }
    if (lock.copiedWord != before.copiedWord) {
        piece.Write16(player, 0x2220, lock.copiedWord);
    }
    return ReturnPlayer(piece, result, pc);
}

std::uint8_t ExecutePlayerGetHeight(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                    const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    gp::PlayerHeightState height;
    gp::PlayerHeightConstants k;
    std::uint32_t record = 0;
    std::uint32_t age = 0;
    if (player == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // The age is found in two steps: the word at 0x367F28 is a pointer, and the age is at offset 4
    // behind it. The four height constants come from guest memory and must be finite.
    if (!piece.Read<std::uint32_t>(player, 0x1710, &height.stateFlags) ||
        !piece.Read<std::uint32_t>(0x367F28, 0, &record) || !piece.Read<std::uint32_t>(record, 4, &age) ||
        !piece.ReadFinite(0x367F20, 0, &k.baseHeight[0]) || !piece.ReadFinite(0x367F24, 0, &k.baseHeight[1]) ||
        !piece.ReadFinite(0x367F2C, 0, &k.ageHeight[0]) || !piece.ReadFinite(0x367F30, 0, &k.ageHeight[1])) {
        return kBlockReadFailure;
    }
    // Any nonzero age maps to index 1, which keeps the index inside the two-entry constant arrays.
    height.ageIndex = age != 0 ? 1 : 0;
    // The height is returned as a float in s0. r0 gets the raw age word, which is a leftover of
    // the calculation and not the result.
    piece.SetS(0, gp::PlayerGetHeight(height, k));
    r.r[0] = age;
    return ReturnPlayer(piece, result, pc);
}

// r0 = play context, the player named by its word at + 0x20AC.
std::uint8_t ExecutePlayerInCutsceneMode(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                         const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t play = r.r[0];
    std::uint8_t contextCutscene = 0;
    std::uint32_t player = 0;
    gp::PlayerCutsceneModeState mode;
    gp::PlayerCutsceneModeConstants k;
    if (play == 0) {
        return kBlockDecline;  // no object: not the title's register context
    }
    // All the fields are loaded before the answer is worked out, so one unreadable field fails the
    // call even when the first byte alone would have decided it. The player pointer is tested
    // before its first use as a base.
    if (!piece.Read<std::uint8_t>(play, 0x22A0, &contextCutscene) ||
        !piece.Read<std::uint32_t>(play, 0x20AC, &player) || player == 0 ||
        !piece.Read<std::uint32_t>(player, 0x1710, &mode.stateFlags) ||
        !piece.Read<std::uint8_t>(player, 0x12BC, &mode.talkState) ||
        !piece.Read<std::int8_t>(player, 0x172A, &mode.itemActionSign) ||
        !piece.Read<std::uint8_t>(player, 0x1AC, &mode.actionKind) ||
        !piece.Read<std::uint8_t>(player, 0x1749, &mode.csMode) ||
        !piece.Read<std::uint8_t>(play, 0x5C2D, &mode.playCsState) ||
        !piece.Read<std::uint16_t>(0x588ED8, 0, &mode.globalCsWord) ||
        !piece.Read<std::uint32_t>(0x36A830, 0, &k.cutsceneFlagMask)) {
        return kBlockReadFailure;
    }
    // A nonzero byte at play + 0x22A0 settles the answer as 1, and the helper is then not called.
    r.r[0] = (contextCutscene != 0 || gp::PlayerInCutsceneMode(mode, k)) ? 1 : 0;
    return ReturnPlayer(piece, result, pc);
}

}  // namespace

// Maps a guest address to the routine that runs it, and gives nullptr for addresses that have no
// player block. Where several addresses share a routine, that routine looks at pc again, so a new
// address may need a change in both places.
TypedBlockRoutine PlayerBlockFor(std::uint32_t pc) {
    switch (pc) {
        case 0x250B08:
            return ExecutePlayerRespawnDamageAdvanceBlock;
        case 0x251374:
            return ExecutePlayerFishingStateRecoveryBlock;
        case 0x2518B4:
            return ExecutePlayerMeleeActionTimerBlock;
        case 0x252038:
            return ExecutePlayerUnderwaterTimerResetBlock;
        case 0x25205C:
            return ExecutePlayerUnderwaterTimerIncrementBlock;
        case 0x3279DC:
        case 0x34D4B0:
        case 0x34DD2C:
        case 0x355A60:
        case 0x35D260:
            return ExecutePlayerEquipmentQuery;
        case 0x35AF04:
            return ExecutePlayerSetRuntimeFlag200;
        case 0x330D5C:
        case 0x36E980:
            return ExecutePlayerSetCutsceneAction;
        case 0x250B50:
            return ExecutePlayerCommonCountdownBlock;
        case 0x250BE4:
            return ExecutePlayerInvincibilityTimerBlock;
        case 0x250C30:
            return ExecutePlayerDamageRunTimerBlock;
        case 0x25101C:
            return ExecutePlayerAttentionPersistenceAdvanceBlock;
        case 0x25344C:
            return ExecutePlayerRandomTurnTimerDecrementBlock;
        case 0x253460:
            return ExecutePlayerRandomTurnTimerRefreshBlock;
        case 0x4BF6D8:
            return ExecutePlayerDamageFlickerCounterBlock;
        case 0x313C48:
            return ExecutePlayerMeleeWeaponTipComboAdvanceBlock;
        case 0x349574:
            return ExecutePlayerUpdateHostileLockOn;
        case 0x367EF0:
            return ExecutePlayerGetHeight;
        case 0x36A7A0:
            return ExecutePlayerInCutsceneMode;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
