/*
 * Declares step rules that take the present state and a time step and hand back the next state.
 * Most results pair the new value with flags saying what happened in this call, so a caller can
 * react to an expiry or a wrap without comparing old and new values. Timers are passed by value
 * and must be stored back by the caller; the kinematics, kill and scale functions write through
 * their reference argument. For a quake, the caller takes phase and randomCount from the signal
 * plan, obtains the sine and the random draws, and passes them with the same plan to the factors
 * rule.
 */
#pragma once

// The title's camera-quake signal, per-actor timers, generic actor kinematics and a few actor
// lifecycle primitives at the session's gameplay rate. None of these throws: the quake and
// oscillator rules report invalid input through `valid`.

#include <cstdint>
#include <span>

#include "tavro_native/guest/gameplay/step_arithmetic.h"
#include "tavro_native/guest/gameplay/time_context.h"

namespace tavro::gameplay {

// The fields of the title's 36-byte quake request that the signal reads.
struct CameraQuakeRequestWire {
    // The offsets are those of the title's record, not of this struct: speed sits at +0x18 there
    // but much earlier here. Fill the fields one by one; copying the record's bytes over the
    // struct would misplace them.
    std::int16_t headWord = 0;   // +0x00
    std::int16_t duration = 0;   // +0x02
    std::int32_t requestWord = 0;  // +0x04
    std::uint8_t type = 0;       // +0x08
    std::int16_t speed = 0;      // +0x18
    std::int16_t countdown = 0;  // +0x1C
};

struct CameraQuakeSignalPlan {
    std::uint8_t type = 0;
    // Both counts are the signed countdown stored as 16 unsigned bits, so -1 appears as 65535.
    std::uint16_t countdownBefore = 0;
    std::uint16_t countdownAfter = 0;
    std::int16_t phase = 0;
    // For types 1 to 5 this is the countdown after the step, for type 6 it is 1, and for an
    // unknown type it is the countdown unchanged.
    std::int32_t returnValue = 0;
    // Stays 1 except for an active type 3 or 4, the two that fade.
    float scale = 1.0f;
    // How many random values the factors rule needs at least; further ones are ignored.
    std::uint8_t randomCount = 0;
    bool valid = false;
    // valid means the type is known; active means there is still a quake to show. The factors rule
    // requires both.
    bool active = false;
    bool usesPhase = false;
    bool decremented = false;
};

struct CameraQuakeFactors {
    // Both factors stay 0 when valid is false, so using them anyway adds no movement.
    float first = 0.0f;
    float second = 0.0f;
    bool valid = false;
};

struct CameraQuakeRandom {
    // The generator's next state, to be kept for the following draw; value is derived from it
    // through bits.
    std::uint32_t seed = 0;
    std::uint32_t bits = 0;
    float value = 0.0f;  // uniform in [0, 1)
};

struct ActorContextFreezeAdvance {
    std::uint8_t timer = 0;
    bool advanced = false;
};

struct ActorInstanceFreezeAdvance {
    std::uint16_t timer = 0;
    bool advanced = false;
    // True whenever the returned timer is 0, not just on the step that got there; combine it with
    // advanced to find that step.
    bool zero = false;
};

struct ActorEffectTimersAdvance {
    std::uint16_t first = 0;
    std::int16_t second = 0;
    bool firstAdvanced = false;
    bool secondAdvanced = false;
};

// advance: 0 none, 1 advanced, 2 advanced and wrapped.
struct ActorBlinkAdvance {
    std::int16_t timer = 0;
    std::uint16_t index = 0;
    std::uint8_t advance = 0;
    bool timerDecremented = false;
    bool sequenceAdvanced = false;
    // Tells whether there is a sequence at all (count not 0), even on calls where no title frame
    // was crossed.
    bool active = false;
};

struct ActorPhaseAdvance {
    std::uint8_t phase = 0;
    bool advanced = false;
};

// transition: 0 none (no title frame), 1 counting, 2 at zero.
struct ActorCountdownTransition {
    // Unsigned although the input is signed: a countdown of -1 steps to 65534, which is -2 once
    // cast back.
    std::uint16_t countdown = 0;
    std::uint8_t transition = 0;
    bool decremented = false;
};

struct ActorAngularOscillatorState {
    std::int16_t angle = 0;
    std::int16_t velocity = 0;
    // True adds the computed travel to the angle, false subtracts it. The rule copies this to the
    // result and does not flip it.
    bool direction = false;
};

struct ActorAngularOscillatorResult {
    std::int16_t angle = 0;
    std::int16_t velocity = 0;
    bool direction = false;
    std::int16_t rawValue = 0;
    bool reset = false;
    bool clamped = false;
    // When false, angle, velocity and direction are the input values, so storing them back changes
    // nothing.
    bool valid = false;
};

// direction: 0 none, 1 rising, 2 falling.
struct ActorAuthoredRampResult {
    std::int16_t timer = 0;
    std::int16_t value = 0;
    // The sum before any limit, cut to 16 bits; value is the limited one to carry into the next
    // call.
    std::int16_t rawValue = 0;
    std::int16_t shownValue = 0;
    std::uint8_t direction = 0;
    bool stepped = false;
    bool clamped = false;
    // False when minValue exceeds maxValue; the ramp then leaves timer and value alone.
    bool rangeValid = false;
};

struct ActorKinematics {
    float position[3] = {};
    std::int16_t angles[3] = {};  // carried, not used by these rules
    float velocity[3] = {};
    float speed = 0.0f;
    float gravity = 0.0f;
    // Lower limit for the vertical velocity, normally negative for a falling actor; there is no
    // matching upper limit.
    float minVelocityY = 0.0f;
    // Added in full by every position update and not cleared by it, so a push meant for one step
    // has to be reset by the caller.
    float displacement[3] = {};
};

// With the zero defaults ActorMoveForward applies neither gravity nor velocity to the position, so
// both have to be filled in.
struct ActorMovementConstants {
    float gravityFactor = 0.0f;
    float moveFactor = 0.0f;
};

struct ActorLifecycleState {
    std::uint32_t actorFlags = 0;
    bool hasParent = false;
    // Cleared as a whole by ActorKill, not bit by bit.
    std::uint16_t callbacksArmed = 0;
};

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

CameraQuakeSignalPlan ResolveCameraQuakeSignal(const CameraQuakeRequestWire& request,
                                               const TimeContext& ctx);
// sample: the sine of the plan's phase, or 0.0 when the plan does not use it.
CameraQuakeFactors ResolveCameraQuakeFactors(const CameraQuakeSignalPlan& plan, float sample,
                                             std::span<const float> randoms);
CameraQuakeRandom AdvanceCameraQuakeRandom(std::uint32_t seed);

ActorContextFreezeAdvance AdvanceActorContextFreezeTimer(std::uint8_t timer, const TimeContext& ctx);
ActorInstanceFreezeAdvance AdvanceActorInstanceFreezeTimer(std::uint16_t timer, const TimeContext& ctx);
ActorEffectTimersAdvance AdvanceActorEffectTimers(std::uint16_t first, std::int16_t second,
                                                  const TimeContext& ctx);
ActorBlinkAdvance AdvanceActorBlinkState(std::int16_t timer, std::uint16_t index, std::uint16_t count,
                                         const TimeContext& ctx);
ActorPhaseAdvance AdvanceActorAuthoredPhase(std::uint8_t phase, const TimeContext& ctx);
bool ShouldDispatchActorAuthoredEvent(bool event, const TimeContext& ctx);
ActorAuthoredRampResult AdvanceActorAuthoredRamp(std::int16_t timer, std::int16_t value,
                                                 std::int16_t threshold, std::uint16_t riseStep,
                                                 std::uint16_t fallStep, std::int16_t minValue,
                                                 std::int16_t maxValue, const TimeContext& ctx);
ActorCountdownTransition AdvanceActorAuthoredCountdownToTransition(std::int16_t countdown,
                                                                   const TimeContext& ctx);
ActorAngularOscillatorResult AdvanceActorAngularOscillator(const ActorAngularOscillatorState& state,
                                                           bool resetAtCrossing,
                                                           std::int16_t acceleration,
                                                           std::int16_t minVelocity, float updateRate,
                                                           float rateFactor);

void ActorUpdatePosition(ActorKinematics& actor, float updateRate, float rateFactor);
void ActorUpdateVelocityXZGravity(ActorKinematics& actor, float updateRate, float rateFactor,
                                  const AngleSample& yaw);
void ActorUpdateVelocityXYZ(ActorKinematics& actor, const AngleSample& pitch, const AngleSample& yaw);
void ActorUpdatePositionWithVelocityFromRotation(ActorKinematics& actor, float updateRate,
                                                 float rateFactor, const AngleSample& pitch,
                                                 const AngleSample& yaw);
void ActorMoveForward(ActorKinematics& actor, float updateRate, const ActorMovementConstants& constants,
                      const AngleSample& yaw);
bool ActorHasParent(const ActorLifecycleState& state);
bool ActorHasNoParent(const ActorLifecycleState& state);
void ActorKill(ActorLifecycleState& state);
void ActorSetUniformScale(Vec3f& scale, float value);

}  // namespace tavro::gameplay
