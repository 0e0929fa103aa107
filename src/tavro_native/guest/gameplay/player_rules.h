/*
 * Declares plain records and free functions that advance or query them. A caller fills a record,
 * passes it with the step's TimeContext where time matters, and takes changes back through the
 * reference. Title-dependent numbers come in through separate constants records, so the rules can
 * be called without access to the title's data. The ledge functions form a chain: one accumulates
 * time, the others turn that total into a step count or a gate result.
 */
#pragma once

// The player character's per-frame timers and state queries at the session's gameplay rate. Each
// rule works on a record the caller copied out of the title's player data; none touches guest
// memory and none throws. Per-title-frame timers change only in a step that completed a title frame.

#include <cstdint>

#include "tavro_native/guest/gameplay/time_context.h"

namespace tavro::gameplay {

// Both fields must persist between calls, since the timer is only meaningful for the stored
// floorType.
struct PlayerFloorTypeTimerState {
    std::uint8_t timer = 0;
    std::uint8_t floorType = 0;
};

// Holds time rather than a step count, so a gate opens after the same duration at any update rate.
struct PlayerLedgeContactTimerState {
    double elapsed = 0.0;  // time units of 1/60 s
    std::uint8_t contactKind = 0;
};

// Names fixed durations of 26, 18 and 8 units of 1/60 s; kGate0 is thus about 0.43 s.
enum class PlayerLedgeGate : std::uint8_t { kGate0 = 0, kGate1 = 1, kGate2 = 2 };

// Inputs of PlayerInCutsceneMode. Only the sign of itemActionSign is used, and globalCsWord counts
// only while actionKind is 21 to 26.
struct PlayerCutsceneModeState {
    std::uint32_t stateFlags = 0;
    std::uint8_t talkState = 0;
    std::int8_t itemActionSign = 0;
    std::uint8_t actionKind = 0;
    std::uint8_t csMode = 0;
    std::uint8_t playCsState = 0;
    std::uint16_t globalCsWord = 0;
};

struct PlayerCutsceneModeConstants {
    // Tested against stateFlags with a bitwise and; a zero mask switches off that one condition.
    // Bit 0 is tested separately.
    std::uint32_t cutsceneFlagMask = 0;
};

// Live rules: the player temporal bridge and the top-screen HUD call these every gameplay step.
void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floorType,
                                const TimeContext& ctx);
void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t contactKind,
                                   bool reset, bool advance, const TimeContext& ctx);
// The title's own per-step ledge counter at the current rate (0..255).
std::int32_t PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state,
                                                  const TimeContext& ctx);
double PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate gate);
// A non-finite elapsed time is reported as not reached; a time equal to the duration counts as
// reached.
bool PlayerLedgeGateReached(double elapsedTimeUnits, PlayerLedgeGate gate);
bool PlayerInCutsceneMode(const PlayerCutsceneModeState& state,
                          const PlayerCutsceneModeConstants& constants);

struct PlayerEquipmentState {
    // The holding queries use separate ranges of this value: 5 to 7, 16 to 17, and 18 to 19.
    std::int8_t heldItemAction = 0;
    std::uint32_t stateFlags = 0;
    bool handBusy = false;
};

// The timer may have either sign and moves toward 0; combo is kept until a call finds the timer
// already there.
struct PlayerMeleeActionTimingState {
    std::int8_t timer = 0;
    std::uint8_t combo = 0;
};

// Each count-down stops at 0 rather than wrapping.
struct PlayerCommonCountdownState {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t third = 0;  // runs every step
    std::uint8_t fourth = 0;
};

struct PlayerCutsceneActionState {
    std::uint8_t action = 0;
    std::uint32_t target = 0;
    std::uint16_t flag = 0;
};

struct PlayerHeightState {
    std::uint32_t stateFlags = 0;
    // Works as a zero or non-zero choice: 0 reads ageHeight[1], and other values read
    // ageHeight[0].
    std::uint8_t ageIndex = 0;
};

struct PlayerHeightConstants {
    // Indexed by bit 23 of stateFlags; the result is the sum of one entry from each array.
    float baseHeight[2] = {};
    float ageHeight[2] = {};
};

struct PlayerIdleAnimationState {
    // Bit 9 forces the second animation; bit 10 matters only in mode 1 at level 81 or more.
    std::uint32_t stateFlags = 0;
    std::uint8_t mode = 0;
    std::int8_t level = 0;
};

struct PlayerLockOnState {
    std::uint32_t stateFlags = 0;
    bool hasTarget = false;
    // Bits 0 and 2 must both be set for the target to qualify, so 5 and 7 pass while 4 does not.
    std::uint32_t targetFlags = 0;
    float compareValue = 0.0f;
    std::uint16_t sourceWord = 0;
    std::uint16_t copiedWord = 0;
};

// The update writes velocity, rest and possibly stateBits; the other fields are inputs. It sets
// bit 2 of stateBits but never clears it, so clearing is up to the caller.
struct PlayerSwimVerticalState {
    float velocity = 0.0f;
    float rest = 0.0f;
    float level = 0.0f;  // its bit pattern is also compared as a signed integer
    float offset = 0.0f;
    std::int32_t modeId = 0;
    std::uint8_t flags = 0;
    std::uint8_t stateBits = 0;
    std::uint8_t active = 0;
};

struct PlayerSwimVerticalConstants {
    float bound = 0.0f;
    float zero = 0.0f;
    float extraOffset = 0.0f;
    float dragScale = 0.0f;
    float rise = 0.0f;
    // Entry 1 applies when modeId is 52, entry 0 otherwise. Velocity must be at least this value
    // for accel to be used.
    float gate[2] = {};
    float accel = 0.0f;
    float altBound = 0.0f;
    float altAccel = 0.0f;
    // Compared with the bit pattern of level: a level of 1.0 counts as 1065353216.
    std::int32_t limit = 0;
};

std::int32_t PlayerGetExplosiveHeld(const PlayerEquipmentState& state);
bool PlayerHoldsTethrock(const PlayerEquipmentState& state);
bool PlayerHoldsTwoHandedWeapon(const PlayerEquipmentState& state);
bool PlayerHasFreeTethrockHand(const PlayerEquipmentState& state);
// Returns the masked bit itself, 8 or 0, so test it for non-zero rather than against 1.
std::uint32_t PlayerItemInHandMask(const PlayerEquipmentState& state);

void PlayerUpdateUnderwaterTimer(std::uint16_t& timer, bool underwater, const TimeContext& ctx);
std::int8_t PlayerUpdateMeleeActionTiming(PlayerMeleeActionTimingState& state, const TimeContext& ctx);
std::uint8_t PlayerAdvanceMeleeWeaponTipComboState(std::uint8_t& state, const TimeContext& ctx);
std::uint8_t PlayerUpdateDamageRunTimer(std::uint8_t& timer, const TimeContext& ctx);
void PlayerUpdateInvincibilityTimer(std::int8_t& timer, bool holdPositive, const TimeContext& ctx);
void PlayerAdvanceDamageFlickerAnimationCounter(std::uint8_t& counter, std::uint8_t step,
                                                const TimeContext& ctx);
// True when the state just reached 0.
bool PlayerAdvanceRespawnDamageState(std::int8_t& state, const TimeContext& ctx);
// True on a title frame that brings the timer to 0 or finds it there.
bool PlayerAdvanceRandomTurnTimer(std::int16_t& timer, const TimeContext& ctx);
void PlayerAdvanceAttentionPersistenceCounter(std::uint8_t& counter, const TimeContext& ctx);
// Returns the third count-down.
std::uint8_t PlayerUpdateCommonCountdowns(PlayerCommonCountdownState& state, const TimeContext& ctx);
void PlayerAdvanceFishingItemStateTowardReady(std::int16_t& state, std::int8_t item,
                                              const TimeContext& ctx);
void PlayerSetRuntimeFlag200(std::uint32_t& flags, bool on);
void PlayerSetCutsceneAction(PlayerCutsceneActionState& state, std::uint32_t target,
                             std::uint8_t action, bool flag);
float PlayerGetHeight(const PlayerHeightState& state, const PlayerHeightConstants& constants);
// Returns a or b unchanged; the values themselves are never inspected.
std::int32_t PlayerSelectIdleAnimation(const PlayerIdleAnimationState& state, std::int32_t a,
                                       std::int32_t b);
// Returns whether the current target qualifies, and sets or clears bit 4 of stateFlags to match.
bool PlayerUpdateHostileLockOn(PlayerLockOnState& state, float value);
void PlayerUpdateSwimVerticalVelocity(PlayerSwimVerticalState& state,
                                      const PlayerSwimVerticalConstants& constants);

}  // namespace tavro::gameplay
