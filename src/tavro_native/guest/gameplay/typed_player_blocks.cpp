// Per-frame player blocks (respawn damage, fishing item, melee action and underwater timers) and
// the player's equipment queries and small setters that return to r14.

#include <cstdint>

#include "tavro_native/guest/gameplay/player_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
namespace gp = tavro::gameplay;

namespace {

std::uint32_t SignExtend8(std::int8_t v) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(v)); }

std::uint8_t CountedPlayerBlock(std::uint8_t code, const gp::TimeContext& time, std::uint64_t& blockCalls,
                                std::uint64_t& logical, std::uint64_t& holds) {
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().player_calls;
        CountTimedBlock(time, blockCalls, logical, holds);
    }
    return code;
}

std::uint8_t RespawnDamage(std::uint32_t pc, Piece& piece, ExecutionResult* result,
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
    if (value >= 0 || SignExtend8(value) != r.r[0]) {
        return kBlockDecline;
    }
    std::int8_t next = value;
    const bool reachedZero = gp::PlayerAdvanceRespawnDamageState(next, *context.time);
    if (next != value) {
        piece.Write8(player, 0x249E, static_cast<std::uint8_t>(next));
    }
    r.r[0] = SignExtend8(next);
    piece.SetFlags(CompareFlags(r.r[0], 0));
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code =
        CountedPlayerBlock(FinishBlock(piece, result, pc, reachedZero ? 0x250B1C : 0x250B44), *context.time,
                           s.respawn_damage_block_calls, s.respawn_damage_logical_advances,
                           s.respawn_damage_intermediate_holds);
    if (code == kBlockDone && reachedZero) {
        ++s.respawn_damage_audio_dispatches;  // the title's sound request follows
    }
    return code;
}

std::uint8_t FishingState(std::uint32_t pc, Piece& piece, ExecutionResult* result,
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
    r.r[0] = SignExtend16(next);
    piece.SetFlags(CompareFlags(SignExtend16(value), 0));
    auto& s = TypedGameplayStatsStorage();
    return CountedPlayerBlock(FinishBlock(piece, result, pc, 0x251384), *context.time, s.fishing_state_block_calls,
                              s.fishing_state_logical_advances, s.fishing_state_intermediate_holds);
}

std::uint8_t MeleeActionTimer(std::uint32_t pc, Piece& piece, ExecutionResult* result,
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
    if (code == kBlockDone && before.combo != 0 && timing.combo == 0) {
        ++s.melee_action_combo_clears;
    }
    return code;
}

std::uint8_t UnderwaterTimer(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                             const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[4];
    const bool increment = pc == 0x25205C;
    if (context.time == nullptr || player == 0 || r.r[7] != player + 0x2200) {
        return kBlockDecline;
    }
    std::uint16_t timer = 0;
    if (!piece.Read<std::uint16_t>(player, 0x2224, &timer)) {
        return kBlockReadFailure;
    }
    if (increment && (r.r[0] != timer || timer >= 450 || r.r[1] != 450)) {
        return kBlockDecline;
    }
    std::uint16_t next = timer;
    gp::PlayerUpdateUnderwaterTimer(next, increment, *context.time);
    if (!increment || next != timer) {
        piece.Write16(player, 0x2224, next);
    }
    r.r[0] = next;
    auto& s = TypedGameplayStatsStorage();
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x252064);
    if (code == kBlockDone) {
        ++s.player_calls;
        ++(increment ? s.underwater_timer_increment_block_calls : s.underwater_timer_reset_block_calls);
        ++(context.time->nativeFrameCrossed ? s.underwater_timer_logical_advances
                                            : s.underwater_timer_intermediate_holds);
    }
    return code;
}

std::uint8_t ReturnPlayer(Piece& piece, ExecutionResult* result, std::uint32_t pc) {
    const std::uint8_t code = FinishBlock(piece, result, pc, piece.regs.r[14]);
    if (code == kBlockDone) {
        ++TypedGameplayStatsStorage().player_calls;
    }
    return code;
}

std::uint8_t EquipmentQuery(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                            const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    gp::PlayerEquipmentState equipment;
    std::uint32_t handBusy = 0;
    if (player == 0 || !piece.Read<std::int8_t>(player, 0x1A9, &equipment.heldItemAction) ||
        !piece.Read<std::uint32_t>(player, 0x1710, &equipment.stateFlags) ||
        !piece.Read<std::uint32_t>(player, 0x1224, &handBusy)) {
        return kBlockReadFailure;
    }
    equipment.handBusy = handBusy != 0;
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
        default:
            r.r[0] = gp::PlayerHoldsTwoHandedWeapon(equipment) ? 1 : 0;
            break;
    }
    return ReturnPlayer(piece, result, pc);
}

std::uint8_t SetRuntimeFlag200(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                               const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    const std::uint32_t player = r.r[0];
    std::uint32_t flags = 0;
    if (player == 0 || !piece.Read<std::uint32_t>(player, 0x29B8, &flags)) {
        return kBlockReadFailure;
    }
    const std::uint32_t before = flags;
    gp::PlayerSetRuntimeFlag200(flags, r.r[1] == 1);
    if (flags != before) {
        piece.Write32(player, 0x29B8, flags);
    }
    r.r[0] = player + 0x2000;
    return ReturnPlayer(piece, result, pc);
}

std::uint8_t SetCutsceneAction(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                               const TavroTypedGameplayContext&) {
    GuestState& r = piece.regs;
    std::uint32_t player = 0;
    gp::PlayerCutsceneActionState action;
    if (r.r[0] == 0 || !piece.Read<std::uint32_t>(r.r[0], 0x20AC, &player) || player == 0 ||
        !piece.Read<std::uint8_t>(player, 0x12BC, &action.action) ||
        !piece.Read<std::uint32_t>(player, 0x12C0, &action.target) ||
        !piece.Read<std::uint16_t>(player, 0x12E2, &action.flag)) {
        return kBlockReadFailure;
    }
    gp::PlayerSetCutsceneAction(action, r.r[1], static_cast<std::uint8_t>(r.r[2]), pc == 0x36E980);
    piece.Write8(player, 0x12BC, action.action);
    piece.Write32(player, 0x12C0, action.target);
    piece.Write16(player, 0x12E2, action.flag);
    r.r[0] = 1;
    return ReturnPlayer(piece, result, pc);
}

}  // namespace

TypedBlockRoutine PlayerBlockFor(std::uint32_t pc) {
    switch (pc) {
        case 0x250B08:
            return RespawnDamage;
        case 0x251374:
            return FishingState;
        case 0x2518B4:
            return MeleeActionTimer;
        case 0x252038:
        case 0x25205C:
            return UnderwaterTimer;
        case 0x3279DC:
        case 0x34D4B0:
        case 0x34DD2C:
        case 0x355A60:
        case 0x35D260:
            return EquipmentQuery;
        case 0x35AF04:
            return SetRuntimeFlag200;
        case 0x330D5C:
        case 0x36E980:
            return SetCutsceneAction;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
