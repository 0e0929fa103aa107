/*
 * Moves and reads small records of player state that the caller owns; the functions keep nothing
 * between calls. Counters of title frames move only when ctx.nativeFrameCrossed is set, so extra
 * gameplay steps between title frames leave them alone. The ledge timer works differently: it adds
 * ctx.updateRate on each advancing step, gates compare that total with fixed durations, and a
 * projection divides it back into a step count. The rest are flag and range tests, selections, and
 * one velocity update that integrates and clamps in a single call.
 */
#include "tavro_native/guest/gameplay/player_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tavro::gameplay {

namespace {

bool PositiveFiniteRate(float rate) { return std::isfinite(rate) && rate > 0.0f; }

// Upper bound on accumulated ledge time. It lies well above the longest gate of 26, so capping
// never changes a gate result.
constexpr double kLedgeTimerCap = 300.0;
// Keeps exact multiples of the rate from flooring one short.
constexpr double kProjectionEpsilon = 1.7763568394002505e-15;  // 2^-49

}  // namespace

void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floorType,
                                const TimeContext& ctx) {
    // A change of floor restarts the count and uses up the call, so the timer stays 0 until a
    // later call that crosses a title frame.
    if (floorType != state.floorType) {
        state.floorType = floorType;
        state.timer = 0;
    } else if (ctx.nativeFrameCrossed) {
        state.timer = static_cast<std::uint8_t>(state.timer + 1);
    }
}

void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t contactKind,
                                   bool reset, bool advance, const TimeContext& ctx) {
    // The order sets the priority: a new contact kind clears the time first, then an explicit
    // reset, and only then can time be added. A step that changes kind therefore adds nothing,
    // even with advance set.
    if (contactKind != state.contactKind) {
        state.contactKind = contactKind;
        state.elapsed = 0.0;
    } else if (reset) {
        state.elapsed = 0.0;
    } else if (advance && PositiveFiniteRate(ctx.updateRate)) {
        state.elapsed = std::min(static_cast<double>(ctx.updateRate) + state.elapsed, kLedgeTimerCap);
    }
}

std::int32_t PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state,
                                                  const TimeContext& ctx) {
    // The negated comparison sits beside the finite checks so that a bad total or rate projects to
    // 0 before the division.
    if (!std::isfinite(state.elapsed) || !(state.elapsed > 0.0) || !PositiveFiniteRate(ctx.updateRate)) {
        return 0;
    }
    const double steps =
        std::floor(state.elapsed / static_cast<double>(ctx.updateRate) + kProjectionEpsilon);
    // The cap is applied while the value is still a double, which keeps the integer conversion in
    // range. An elapsed time of 26 at rate 3 gives 8.67 and projects to 8; 300 at rate 1 projects
    // to 255.
    return static_cast<std::int32_t>(std::min(255.0, steps));
}

double PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate gate) {
    switch (gate) {
        case PlayerLedgeGate::kGate0:
            return 26.0;
        case PlayerLedgeGate::kGate1:
            return 18.0;
        case PlayerLedgeGate::kGate2:
            return 8.0;
    }
    // An enum value outside the three gates gets an infinite duration, which no finite elapsed
    // time can reach.
    return std::numeric_limits<double>::infinity();
}

bool PlayerLedgeGateReached(double elapsedTimeUnits, PlayerLedgeGate gate) {
    if (!std::isfinite(elapsedTimeUnits)) {
        return false;
    }
    return elapsedTimeUnits >= PlayerLedgeGateNativeTimeUnits(gate);
}

bool PlayerInCutsceneMode(const PlayerCutsceneModeState& state,
                          const PlayerCutsceneModeConstants& constants) {
    // One true condition is enough. The narrowing cast turns the last range test into a single
    // compare: kinds 21 to 26 map to 0 to 5, while 20 wraps to 255 and fails.
    return (state.stateFlags & constants.cutsceneFlagMask) != 0 || state.talkState != 0 ||
           state.playCsState == 20 || (state.stateFlags & 1u) != 0 || state.itemActionSign < 0 ||
           state.csMode == 4 ||
           (static_cast<std::uint8_t>(state.actionKind - 21) < 6 && state.globalCsWord != 0);
}

std::int32_t PlayerGetExplosiveHeld(const PlayerEquipmentState& state) {
    // Masking the lowest bit accepts the pair 18 and 19, which return 0 and 1. Since 0 is a valid
    // result, callers must test against -1.
    if ((static_cast<std::uint8_t>(state.heldItemAction) & 0xFE) == 0x12) {
        return state.heldItemAction - 18;
    }
    return -1;
}

bool PlayerHoldsTethrock(const PlayerEquipmentState& state) {
    return (static_cast<std::uint8_t>(state.heldItemAction) & 0xFE) == 0x10;
}

bool PlayerHoldsTwoHandedWeapon(const PlayerEquipmentState& state) {
    return state.heldItemAction >= 5 && state.heldItemAction <= 7;
}

bool PlayerHasFreeTethrockHand(const PlayerEquipmentState& state) {
    return PlayerHoldsTethrock(state) && !state.handBusy;
}

std::uint32_t PlayerItemInHandMask(const PlayerEquipmentState& state) { return state.stateFlags & 8u; }

void PlayerUpdateUnderwaterTimer(std::uint16_t& timer, bool underwater, const TimeContext& ctx) {
    if (!underwater) {
        // Leaving the water clears the timer at once, without waiting for a title frame. Under
        // water it climbs to 450 and holds there.
        timer = 0;
    } else if (ctx.nativeFrameCrossed && timer <= 449) {
        timer = static_cast<std::uint16_t>(timer + 1);
    }
}

std::int8_t PlayerUpdateMeleeActionTiming(PlayerMeleeActionTimingState& state, const TimeContext& ctx) {
    // The timer is tested before it moves, so combo survives the call that brings the timer to 0
    // and is cleared by the next one. That clearing does not wait for a title frame.
    if (state.timer == 0) {
        state.combo = 0;
    } else if (ctx.nativeFrameCrossed) {
        state.timer = static_cast<std::int8_t>(state.timer > 0 ? state.timer - 1 : state.timer + 1);
    }
    return state.timer;
}

std::uint8_t PlayerAdvanceMeleeWeaponTipComboState(std::uint8_t& state, const TimeContext& ctx) {
    // States 0 to 2 stay put; from 3 upward the state counts by itself until 255 wraps to 0, where
    // it rests again.
    if (ctx.nativeFrameCrossed && state >= 3) {
        state = static_cast<std::uint8_t>(state + 1);
    }
    return state;
}

std::uint8_t PlayerUpdateDamageRunTimer(std::uint8_t& timer, const TimeContext& ctx) {
    if (ctx.nativeFrameCrossed && timer != 0) {
        timer = static_cast<std::uint8_t>(timer - 1);
    }
    return timer;
}

void PlayerUpdateInvincibilityTimer(std::int8_t& timer, bool holdPositive, const TimeContext& ctx) {
    // holdPositive freezes only positive values; a negative timer still climbs toward 0.
    if (!ctx.nativeFrameCrossed || timer == 0 || (holdPositive && timer > 0)) {
        return;
    }
    timer = static_cast<std::int8_t>(timer > 0 ? timer - 1 : timer + 1);
}

void PlayerAdvanceDamageFlickerAnimationCounter(std::uint8_t& counter, std::uint8_t step,
                                                const TimeContext& ctx) {
    if (ctx.nativeFrameCrossed) {
        counter = static_cast<std::uint8_t>(counter + step);
    }
}

bool PlayerAdvanceRespawnDamageState(std::int8_t& state, const TimeContext& ctx) {
    if (!ctx.nativeFrameCrossed || state >= 0) {
        return false;
    }
    state = static_cast<std::int8_t>(state + 1);
    // True only on the step from -1 to 0. Later calls leave through the guard above, so the caller
    // sees the event once.
    return state == 0;
}

bool PlayerAdvanceRandomTurnTimer(std::int16_t& timer, const TimeContext& ctx) {
    if (!ctx.nativeFrameCrossed) {
        return false;
    }
    // An expired timer reports true on every title frame until the caller loads a new value.
    if (timer == 0) {
        return true;
    }
    timer = static_cast<std::int16_t>(timer - 1);
    return timer == 0;
}

void PlayerAdvanceAttentionPersistenceCounter(std::uint8_t& counter, const TimeContext& ctx) {
    if (!ctx.nativeFrameCrossed) {
        return;
    }
    const auto next = static_cast<std::uint8_t>(counter + 1);
    // The minimum holds the counter at 254: 254 becomes 255 and is pulled back.
    counter = std::min<std::uint8_t>(next, 254);
}

std::uint8_t PlayerUpdateCommonCountdowns(PlayerCommonCountdownState& state, const TimeContext& ctx) {
    const auto down = [](std::uint8_t& v) {
        if (v != 0) {
            v = static_cast<std::uint8_t>(v - 1);
        }
    };
    if (ctx.nativeFrameCrossed) {
        down(state.first);
        down(state.second);
        down(state.fourth);
    }
    // This one sits outside the title-frame test, so it drops on every call while the other three
    // wait.
    down(state.third);
    return state.third;
}

void PlayerAdvanceFishingItemStateTowardReady(std::int16_t& state, std::int8_t item,
                                              const TimeContext& ctx) {
    if (ctx.nativeFrameCrossed && item == 2 && state < 0) {
        state = static_cast<std::int16_t>(state + 1);
    }
}

void PlayerSetRuntimeFlag200(std::uint32_t& flags, bool on) {
    // Clearing bit 9 before merging the new value lets one expression both set and reset it
    // without touching other bits.
    flags = (flags & ~0x200u) | (static_cast<std::uint32_t>(on) << 9);
}

void PlayerSetCutsceneAction(PlayerCutsceneActionState& state, std::uint32_t target,
                             std::uint8_t action, bool flag) {
    state.action = action;
    state.target = target;
    state.flag = static_cast<std::uint16_t>(flag);
}

float PlayerGetHeight(const PlayerHeightState& state, const PlayerHeightConstants& constants) {
    // Any non-zero age index selects the first age height, so no index can leave the table.
    const float age = constants.ageHeight[state.ageIndex != 0 ? 0 : 1];
    return constants.baseHeight[(state.stateFlags >> 23) & 1u] + age;
}

std::int32_t PlayerSelectIdleAnimation(const PlayerIdleAnimationState& state, std::int32_t a,
                                       std::int32_t b) {
    if ((state.stateFlags & (1u << 9)) != 0) {
        return b;
    }
    // Bit 9 has already been ruled out here. In mode 1 at level 81 or more, bit 10 selects a and
    // its absence selects b; otherwise a is the default.
    if (state.mode == 1 && state.level >= 81) {
        return (state.stateFlags & (1u << 10)) != 0 ? a : b;
    }
    return a;
}

bool PlayerUpdateHostileLockOn(PlayerLockOnState& state, float value) {
    if (state.hasTarget && (state.targetFlags & 5u) == 5u) {
        state.stateFlags |= 1u << 4;
        return true;
    }
    // Runs only on the call where the lock is lost, because the bit is cleared straight away. The
    // word is copied only if compareValue equals value exactly.
    if ((state.stateFlags & (1u << 4)) != 0) {
        state.stateFlags &= ~(1u << 4);
        if (state.compareValue == value) {
            state.copiedWord = state.sourceWord;
        }
    }
    return false;
}

void PlayerUpdateSwimVerticalVelocity(PlayerSwimVerticalState& state,
                                      const PlayerSwimVerticalConstants& c) {
    // The offset is extended only while velocity is below zero, so the level test depends on the
    // direction of travel.
    const float t = state.velocity < c.zero ? c.extraOffset + state.offset : state.offset;
    float a = 0.0f;
    float b = 0.0f;
    if (t > state.level) {
        // Drag reduces the rise only for positive velocity. With rise 2, dragScale 0.5 and
        // velocity 1, the acceleration is 1.5.
        a = c.rise - (c.zero < state.velocity ? c.dragScale * state.velocity : c.zero);
        b = c.bound;
    } else {
        const float gate = c.gate[state.modeId == 52 ? 1 : 0];
        if ((state.flags & 0x80u) == 0 && state.active == 1 && state.velocity >= gate) {
            a = c.accel;
            b = c.bound;
        } else {
            b = c.altBound;
            a = c.zero > state.velocity ? c.altAccel + c.accel * state.velocity : c.altAccel;
        }
        // Compares the float's raw bits as a signed integer. For non-negative floats this order
        // matches the numeric order, so limit must be a bit pattern too, not a converted number.
        if (c.limit < std::bit_cast<std::int32_t>(state.level)) {
            state.stateBits |= 1u << 2;
        }
    }
    const float v = state.velocity + a;
    // Multiplying by the acceleration makes one test serve both directions: it clamps only when v
    // has passed b in the direction of a. With b 3, a 1 and v 3.5 the result is 3; with a -1 the
    // same v is kept.
    state.velocity = (v - b) * a > c.zero ? b : v;
    state.rest = c.zero;
}

}  // namespace tavro::gameplay
