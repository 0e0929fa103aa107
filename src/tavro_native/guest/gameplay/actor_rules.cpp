/*
 * Computes the next value of timers, quake signals and actor motion, one step per call, keeping no
 * state between calls. Timer rules move only when the context says a title frame was crossed, so
 * they count title frames however often they are called; the oscillator and the movement rules
 * scale by updateRate instead. A quake takes two calls: ResolveCameraQuakeSignal gives a phase and
 * the number of random values needed, then ResolveCameraQuakeFactors combines those with the
 * caller's sine sample. Timer results are returned for the caller to store, while the movement
 * rules rewrite the ActorKinematics passed in.
 */
#include "tavro_native/guest/gameplay/actor_rules.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tavro_native/guest/gameplay/rule_arithmetic.h"

namespace tavro::gameplay {

using detail::Low16;
using detail::PositiveFinite;

namespace {

// Rejects NaN, infinities and values outside the signed 32-bit range. The oscillator asks this
// before casting a double to an integer, because that cast is undefined when the value does not
// fit.
bool FitsS32(double v) { return std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0; }

}  // namespace

CameraQuakeSignalPlan ResolveCameraQuakeSignal(const CameraQuakeRequestWire& request,
                                               const TimeContext& ctx) {
    CameraQuakeSignalPlan plan;
    plan.type = request.type;
    plan.countdownBefore = plan.countdownAfter = static_cast<std::uint16_t>(request.countdown);
    plan.returnValue = request.countdown;
    if (request.type < 1 || request.type > 6) {
        return plan;
    }
    if (request.type == 6) {
        // Perpetual quake: it never runs out.
        plan.randomCount = 1;
        // Type 6 is active whatever the countdown holds, even zero or below.
        plan.valid = plan.active = plan.usesPhase = true;
        if (ctx.nativeFrameCrossed) {
            // The 16-bit counter may wrap from 0 to 65535; here its low four bits only vary the
            // phase. After such a wrap, speed 100 gives (15 + 500) * 100 = 51500, whose low 16
            // bits read as -14036 when signed.
            plan.countdownAfter = static_cast<std::uint16_t>(request.countdown - 1);
            plan.decremented = true;
        }
        plan.phase = Low16(((plan.countdownAfter & 0xF) + 500) * static_cast<std::int32_t>(request.speed));
        plan.returnValue = 1;
        return plan;
    }
    switch (request.type) {
        case 1:
            plan.usesPhase = true;
            plan.randomCount = 1;
            break;
        case 2:
        case 4:
            plan.randomCount = 2;
            break;
        default:  // 3 and 5
            plan.usesPhase = true;
            break;
    }
    plan.valid = true;
    // A spent countdown leaves the plan valid but not active, and the factors call then returns
    // zeros.
    if (request.countdown <= 0) {
        return plan;
    }
    plan.active = true;
    if (request.type == 1 || request.type == 3 || request.type == 5) {
        // Uses the countdown before this step's decrement, whereas type 6 uses the value after it.
        // Speed 1000 and countdown 5 give phase 5000 even when countdownAfter is already 4.
        plan.phase = Low16(static_cast<std::int32_t>(request.speed) * request.countdown);
    }
    if (request.type == 3 || request.type == 4) {
        // Fades the quake linearly as it runs out: countdown 5 of duration 10 gives 0.5.
        plan.scale = static_cast<float>(request.countdown) / static_cast<float>(request.duration);
    }
    if (ctx.nativeFrameCrossed) {
        plan.countdownAfter = static_cast<std::uint16_t>(request.countdown - 1);
        plan.decremented = true;
        plan.returnValue = request.countdown - 1;
    }
    return plan;
}

CameraQuakeFactors ResolveCameraQuakeFactors(const CameraQuakeSignalPlan& plan, float sample,
                                             std::span<const float> randoms) {
    CameraQuakeFactors f;
    // Too few random values end the call before randoms is indexed. Types 3 and 5 ask for none, so
    // an empty span is enough for them.
    if (!plan.valid || !plan.active || randoms.size() < plan.randomCount) {
        return f;
    }
    switch (plan.type) {
        case 1:
        case 6:
            f.first = sample;
            f.second = sample * randoms[0];
            break;
        case 2:
            f.first = randoms[0];
            f.second = randoms[0] * randoms[1];
            break;
        case 3:
            f.first = f.second = sample * plan.scale;
            break;
        case 4:
            f.first = randoms[0] * plan.scale;
            // Built on first, so the scale enters once: randoms 0.5 and 0.4 with scale 0.5 give
            // 0.25 and 0.1.
            f.second = f.first * randoms[1];
            break;
        case 5:
            f.first = f.second = sample;
            break;
        default:
            return f;
    }
    f.valid = true;
    return f;
}

CameraQuakeRandom AdvanceCameraQuakeRandom(std::uint32_t seed) {
    CameraQuakeRandom r;
    // Relies on unsigned arithmetic wrapping modulo 2^32. To draw the next number the caller
    // passes r.seed back in; an equal seed repeats the same value.
    r.seed = seed * 1664525u + 1013904223u;
    // The top 23 bits become the mantissa of a float in [1, 2), and the subtraction below moves it
    // down to start at 0. Input seed 0 gives the new seed 1013904223 and a value of about 0.236.
    r.bits = (r.seed >> 9) | 0x3F800000u;
    r.value = std::bit_cast<float>(r.bits) - 1.0f;
    return r;
}

ActorContextFreezeAdvance AdvanceActorContextFreezeTimer(std::uint8_t timer, const TimeContext& ctx) {
    // The zero test keeps the unsigned timer from wrapping to 255.
    const bool s = timer != 0 && ctx.nativeFrameCrossed;
    return {static_cast<std::uint8_t>(timer - (s ? 1 : 0)), s};
}

ActorInstanceFreezeAdvance AdvanceActorInstanceFreezeTimer(std::uint16_t timer, const TimeContext& ctx) {
    if (timer == 0) {
        return {0, false, true};
    }
    if (!ctx.nativeFrameCrossed) {
        return {timer, false, false};
    }
    const auto next = static_cast<std::uint16_t>(timer - 1);
    // The third member is set on the step that reaches zero as well as on later calls with a spent
    // timer: timer 1 returns 0, true, true.
    return {next, true, next == 0};
}

ActorEffectTimersAdvance AdvanceActorEffectTimers(std::uint16_t first, std::int16_t second,
                                                  const TimeContext& ctx) {
    ActorEffectTimersAdvance r{first, second, false, false};
    if (!ctx.nativeFrameCrossed) {
        return r;
    }
    // The two timers step independently. The unsigned one runs down to 0; the signed one moves
    // only while positive, so a negative value stays as it is.
    if (first != 0) {
        r.first = static_cast<std::uint16_t>(first - 1);
        r.firstAdvanced = true;
    }
    if (second > 0) {
        r.second = static_cast<std::int16_t>(second - 1);
        r.secondAdvanced = true;
    }
    return r;
}

ActorBlinkAdvance AdvanceActorBlinkState(std::int16_t timer, std::uint16_t index, std::uint16_t count,
                                         const TimeContext& ctx) {
    ActorBlinkAdvance r;
    r.timer = timer;
    r.index = index;
    r.active = count != 0;
    if (!ctx.nativeFrameCrossed || count == 0) {
        return r;
    }
    r.advance = 1;
    if (timer > 0) {
        r.timer = static_cast<std::int16_t>(timer - 1);
        r.timerDecremented = true;
        // A timer above 1 still has waiting left. A timer of 1 drops to 0 and falls through, so
        // the index moves on that same title frame.
        if (timer > 1) {
            return r;
        }
    }
    // The wait is over: move to the next entry of the sequence.
    const auto next = static_cast<std::uint16_t>(index + 1);
    // The comparison also brings an index already past the end back to 0. With count 3, index 2
    // goes to 0 and advance reports 2.
    if (next >= count) {
        r.index = 0;
        r.advance = 2;
    } else {
        r.index = next;
    }
    // The wait for the new entry is not loaded here. Unless the caller sets a timer, the index
    // moves again on the next title frame.
    r.timer = 0;
    r.sequenceAdvanced = true;
    return r;
}

ActorPhaseAdvance AdvanceActorAuthoredPhase(std::uint8_t phase, const TimeContext& ctx) {
    // The cast lets the phase wrap from 255 to 0.
    return {static_cast<std::uint8_t>(phase + (ctx.nativeFrameCrossed ? 1 : 0)), ctx.nativeFrameCrossed};
}

bool ShouldDispatchActorAuthoredEvent(bool event, const TimeContext& ctx) {
    // Ties an event that stays true over several calls to title frames, so it is not dispatched on
    // the calls in between.
    return event && ctx.nativeFrameCrossed;
}

ActorAuthoredRampResult AdvanceActorAuthoredRamp(std::int16_t timer, std::int16_t value,
                                                 std::int16_t threshold, std::uint16_t riseStep,
                                                 std::uint16_t fallStep, std::int16_t minValue,
                                                 std::int16_t maxValue, const TimeContext& ctx) {
    ActorAuthoredRampResult r;
    r.timer = timer;
    r.value = r.rawValue = r.shownValue = value;
    r.rangeValid = minValue <= maxValue;
    if (timer == 0 || !r.rangeValid || !ctx.nativeFrameCrossed) {
        return r;
    }
    r.timer = static_cast<std::int16_t>(timer - 1);
    r.stepped = true;
    // Compares the timer as it was before the decrement. With threshold 5, timer 5 still rises and
    // timer 4 falls.
    if (timer < threshold) {
        r.direction = 2;
        const std::int32_t raw = static_cast<std::int32_t>(value) - fallStep;
        // On a fall shownValue keeps the unclamped number while value stops at the minimum: 10 -
        // 15 with minimum 0 gives value 0 and shownValue -5. On a rise both stop at the maximum.
        r.rawValue = r.shownValue = Low16(raw);
        if (raw < minValue) {
            r.value = minValue;
            r.clamped = true;
        } else {
            r.value = Low16(raw);
        }
    } else {
        r.direction = 1;
        // Worked out in 32 bits so the limit is tested before the sum is cut to 16 bits; otherwise
        // a large step could wrap and pass the test.
        const std::int32_t raw = static_cast<std::int32_t>(value) + riseStep;
        r.rawValue = r.shownValue = Low16(raw);
        if (raw > maxValue) {
            r.value = r.shownValue = maxValue;
            r.clamped = true;
        } else {
            r.value = Low16(raw);
        }
    }
    return r;
}

ActorCountdownTransition AdvanceActorAuthoredCountdownToTransition(std::int16_t countdown,
                                                                   const TimeContext& ctx) {
    if (!ctx.nativeFrameCrossed) {
        return {static_cast<std::uint16_t>(countdown), 0, false};
    }
    // A countdown resting at 0 reports 2 again on each title frame, with decremented false. The
    // caller can tell the arrival, 1 to 0, by decremented being true.
    if (countdown == 0) {
        return {0, 2, false};
    }
    const auto next = static_cast<std::uint16_t>(countdown - 1);
    return {next, static_cast<std::uint8_t>(next == 0 ? 2 : 1), true};
}

ActorAngularOscillatorResult AdvanceActorAngularOscillator(const ActorAngularOscillatorState& state,
                                                           bool resetAtCrossing,
                                                           std::int16_t acceleration,
                                                           std::int16_t minVelocity, float updateRate,
                                                           float rateFactor) {
    ActorAngularOscillatorResult r;
    r.angle = state.angle;
    r.velocity = state.velocity;
    r.direction = state.direction;
    r.rawValue = state.velocity;
    if (!PositiveFinite(updateRate) || !PositiveFinite(rateFactor)) {
        return r;
    }
    const double s = static_cast<double>(rateFactor) * static_cast<double>(updateRate);
    if (!std::isfinite(s) || !(s > 0.0)) {
        return r;
    }
    const double a = acceleration;
    const double v = state.velocity;
    // Sums the velocities of s whole steps, in closed form so that s may be fractional. Velocity
    // 100, acceleration 10 and s = 2 give 200 + 10 = 210, the same as 100 + 110; s = 1 gives just
    // the velocity.
    double d = v * s + (s - 1.0) * (0.5 * a * s);
    if (!state.direction) {
        d = -d;
    }
    const double vInc = s * a;
    if (!FitsS32(d) || !FitsS32(vInc)) {
        return r;
    }
    // The sum is cut to 16 bits, so the angle wraps around instead of saturating, and the crossing
    // test below sees the wrapped angle.
    const std::int16_t next = Low16(static_cast<std::int64_t>(std::trunc(d)) + state.angle);
    if (resetAtCrossing && ((state.direction && next <= 0) || (!state.direction && next >= 0))) {
        r.angle = 0;
        r.velocity = 0;
        // On a reset rawValue holds the angle that was reached; otherwise it holds the velocity
        // before the lower limit is applied.
        r.rawValue = next;
        r.reset = true;
    } else {
        r.angle = next;
        const std::int16_t nextVelocity = Low16(static_cast<std::int64_t>(std::trunc(vInc)) + state.velocity);
        r.velocity = r.rawValue = nextVelocity;
        if (nextVelocity < minVelocity) {
            r.velocity = minVelocity;
            r.clamped = true;
        }
    }
    r.valid = true;
    return r;
}

void ActorUpdatePosition(ActorKinematics& actor, float updateRate, float rateFactor) {
    const float s = updateRate * rateFactor;
    for (int i = 0; i < 3; ++i) {
        // The displacement is added whole, not scaled by the step. The grouping of the float sums
        // affects rounding, so regrouping can change the last bits.
        actor.position[i] = s * actor.velocity[i] + (actor.position[i] + actor.displacement[i]);
    }
}

void ActorUpdateVelocityXZGravity(ActorKinematics& actor, float updateRate, float rateFactor,
                                  const AngleSample& yaw) {
    actor.velocity[0] = yaw.sin * actor.speed;
    actor.velocity[2] = actor.speed * yaw.cos;
    // Vertical velocity builds up from call to call and is held at or above minVelocityY: -9 with
    // a change of -2 and a limit of -10 gives -10. The x and z parts are rebuilt from speed
    // instead.
    actor.velocity[1] =
        std::max(actor.minVelocityY, (updateRate * actor.gravity) * rateFactor + actor.velocity[1]);
}

void ActorUpdateVelocityXYZ(ActorKinematics& actor, const AngleSample& pitch, const AngleSample& yaw) {
    // The horizontal share of the speed, split between x and z by the yaw. All three components
    // are replaced, so gravity gained earlier is lost.
    const float t = pitch.cos * actor.speed;
    actor.velocity[0] = yaw.sin * t;
    actor.velocity[1] = actor.speed * pitch.sin;
    actor.velocity[2] = t * yaw.cos;
}

void ActorUpdatePositionWithVelocityFromRotation(ActorKinematics& actor, float updateRate,
                                                 float rateFactor, const AngleSample& pitch,
                                                 const AngleSample& yaw) {
    // Velocity comes first so that the move already follows the new rotation.
    ActorUpdateVelocityXYZ(actor, pitch, yaw);
    ActorUpdatePosition(actor, updateRate, rateFactor);
}

void ActorMoveForward(ActorKinematics& actor, float updateRate, const ActorMovementConstants& c,
                      const AngleSample& yaw) {
    const float k = updateRate;
    const float m = k * c.moveFactor;
    actor.velocity[0] = yaw.sin * actor.speed;
    actor.velocity[2] = actor.speed * yaw.cos;
    // Gravity and movement have separate factors here. The position lines below use the velocity
    // just updated, and they already complete the move, so a further ActorUpdatePosition would
    // move the actor twice.
    actor.velocity[1] =
        std::max(actor.minVelocityY, (actor.gravity * k) * (1.0f * c.gravityFactor) + actor.velocity[1]);
    actor.position[0] = m * actor.velocity[0] + (actor.displacement[0] + actor.position[0]);
    actor.position[1] = m * actor.velocity[1] + (actor.displacement[1] + actor.position[1]);
    actor.position[2] = actor.velocity[2] * m + (actor.position[2] + actor.displacement[2]);
}

bool ActorHasParent(const ActorLifecycleState& state) { return state.hasParent; }

bool ActorHasNoParent(const ActorLifecycleState& state) { return !state.hasParent; }

void ActorKill(ActorLifecycleState& state) {
    // Only marks the state: callbacks are disarmed and bit 0 of the flags is cleared, while the
    // other flag bits and hasParent stay. Nothing is released.
    state.callbacksArmed = 0;
    state.actorFlags &= ~1u;
}

void ActorSetUniformScale(Vec3f& scale, float value) { scale.x = scale.y = scale.z = value; }

}  // namespace tavro::gameplay
