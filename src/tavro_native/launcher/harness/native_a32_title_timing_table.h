#pragma once

// Where the title keeps its timing: the guest code addresses the timing hooks run at and the guest
// data they read and write. These are facts of one build of the title module; another build needs a
// table of its own.

#include <array>
#include <cstdint>

namespace TavroNativeGame::TitleTiming {

// Frame-rate policy hooks and the register that carries their argument.
inline constexpr std::uint32_t kBeginFramePacingPc = 0x3FD27C;       // r0: frame-pacing state
inline constexpr std::uint32_t kGameStateUpdatePc = 0x417014;        // r0: game state
inline constexpr std::uint32_t kFramePacingIntervalPc = 0x3FD3B8;    // r4: frame-pacing state
inline constexpr std::uint32_t kFramePacingDeadlinePc = 0x3FD3A8;    // r4: frame-pacing state

inline constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;       // u32
inline constexpr std::uint32_t kTimingStateUpdateRate = 0x110;       // u16, refreshes per game frame
inline constexpr std::uint32_t kVsyncCounter = 0x54CC3C;             // u32

// Frame-pacing state, u32 fields.
inline constexpr std::uint32_t kFramePacingMaximumInterval = 0x84;
inline constexpr std::uint32_t kFramePacingInterval = 0x88;
inline constexpr std::uint32_t kFramePacingDeadline = 0x8C;
// The title's refresh counter wraps below this value.
inline constexpr std::uint64_t kVsyncCounterModulus = 0x7FFFFFFF;

// Probe hooks.
inline constexpr std::uint32_t kPlayerUpdatePc = 0x1E1B54;           // r0: player, r1: play state
inline constexpr std::uint32_t kPerspectiveSetupPc = 0x2FDE9C;

// Play state.
inline constexpr std::uint32_t kPlayStateScene = 0x104;              // u16; 0x8000 and above: none
inline constexpr std::uint32_t kPlayStateEye = 0x1B8;                // 3 x f32
inline constexpr std::uint32_t kPlayStateAt = 0x1C4;                 // 3 x f32
inline constexpr std::uint16_t kSceneNumberLimit = 0x8000;

// Player object.
inline constexpr std::uint8_t kPlayerCategory = 2;
inline constexpr std::uint32_t kPlayerCategoryByte = 0x02;
inline constexpr std::uint32_t kPlayerWorldPosition = 0x28;          // 3 x f32
inline constexpr std::uint32_t kPlayerVelocity = 0x60;               // 3 x f32
inline constexpr std::uint32_t kPlayerActorSpeed = 0x6C;
inline constexpr std::uint32_t kPlayerFloorHeight = 0x84;
inline constexpr std::uint32_t kPlayerBackgroundCheckFlags = 0x90;
inline constexpr std::uint32_t kPlayerShapeYaw = 0xBE;
inline constexpr std::uint32_t kPlayerAnimationResource = 0x284;
inline constexpr std::uint32_t kPlayerAnimationFrame = 0x290;        // then play speed, start, end
inline constexpr std::uint32_t kPlayerAnimationMode = 0x2C5;
inline constexpr std::uint32_t kPlayerRandomTurnState = 0x1220;
inline constexpr std::uint32_t kPlayerRandomTurnTimer = 0x1222;
inline constexpr std::uint32_t kPlayerActionFunction = 0x1708;
inline constexpr std::uint32_t kPlayerStateFlags1 = 0x1710;
inline constexpr std::uint32_t kPlayerStateFlags2 = 0x1714;
inline constexpr std::uint32_t kPlayerAttentionPersistenceCounter = 0x174F;
inline constexpr std::uint32_t kPlayerSpeed = 0x221C;
inline constexpr std::uint32_t kPlayerUnderwaterTimer = 0x2224;
inline constexpr std::uint32_t kPlayerMeleeWeaponActionTimer = 0x2228;
inline constexpr std::uint32_t kPlayerMeleeWeaponComboState = 0x2229;
inline constexpr std::uint32_t kPlayerItemActionStateOrBurnTimer = 0x2248;
inline constexpr std::uint32_t kPlayerLedgeClimbType = 0x2278;
inline constexpr std::uint32_t kPlayerLedgeClimbDelayTimer = 0x2279;
inline constexpr std::uint32_t kPlayerTextboxButtonCooldownTimer = 0x227A;
inline constexpr std::uint32_t kPlayerDamageFlickerAnimationCounter = 0x227B;
inline constexpr std::uint32_t kPlayerDamageRunTimer = 0x227C;
inline constexpr std::uint32_t kPlayerItemActionCooldownTimer = 0x247E;
inline constexpr std::uint32_t kPlayerCollisionSfxCooldownTimer = 0x2482;
inline constexpr std::uint32_t kPlayerInvincibilityTimer = 0x2488;
inline constexpr std::uint32_t kPlayerFloorTypeTimer = 0x2489;
inline constexpr std::uint32_t kPlayerPreviousFloorType = 0x248B;
inline constexpr std::uint32_t kPlayerRespawnDamageState = 0x249E;
inline constexpr std::uint32_t kPlayerFairyReviveGraceTimer = 0x249F;

// Player temporal bridge hooks, in the order the bridge publishes them.
inline constexpr std::uint32_t kDynamicWallGatePc = 0x23C8A4;        // r1: timer; r1 = reached | 0xC
inline constexpr std::uint32_t kHighLedgeGatePc = 0x23C8F0;          // r2: timer; r1 = 0, r2 = reached
inline constexpr std::uint32_t kLowLedgeGatePc = 0x23CAB0;           // r1: timer; r0 = 0, r1 = reached
inline constexpr std::uint32_t kCollisionReturnPc = 0x251708;
inline constexpr std::uint32_t kCollisionReturnAlternatePc = 0x251DDC;
inline constexpr std::uint32_t kCollisionEntryPc = 0x32EEB4;         // r1: player
inline constexpr std::uint32_t kLedgeIncrementPathPc = 0x32F75C;

inline constexpr std::array<std::uint32_t, 7> kPlayerTemporalHookPcs = {
    kDynamicWallGatePc, kHighLedgeGatePc, kLowLedgeGatePc, kCollisionReturnPc,
    kCollisionReturnAlternatePc, kCollisionEntryPc, kLedgeIncrementPathPc,
};

inline constexpr std::uint32_t kDynamicWallGateFlags = 0xC;

}  // namespace TavroNativeGame::TitleTiming
