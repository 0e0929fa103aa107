/*
 * Moves float and 16-bit values toward targets by amounts scaled to the current update rate, and
 * supplies the angle and morph arithmetic used beside them. The float steps scale, clamp and add
 * directly. The integer steps scale in float, truncate to 32 bits, then narrow to 16, with a bias
 * added before truncation in all but ScaledStepToS. Step functions validate before writing, so a
 * value is unchanged when std::invalid_argument is thrown; the morph and taper helpers never
 * throw.
 */
#include "tavro_native/guest/gameplay/step_arithmetic.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "tavro_native/guest/gameplay/rule_arithmetic.h"

namespace tavro::gameplay {

using detail::Finite;
using detail::Low16;
using detail::NonNegativeFinite;
using detail::PositiveFinite;
using detail::StepInRange;
using detail::TruncToS32;
using detail::WrapAdd;
using detail::WrapSub;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::invalid_argument(message); }

// Pushes the step away from zero before truncation. With bias 0.5, 2.7 becomes 3.2 and truncates
// to 3, and -2.7 becomes -3. The caller passes the direction from the unscaled step.
float Biased(float scaled, float bias, bool positive) { return scaled + (positive ? bias : -bias); }

// The signed smooth steps share one overflow message for every scaled step they take.
std::int32_t TruncScaledSigned(float x) {
    // The range check lets exactly 2^31 through, which TruncToS32 then saturates.
    if (!std::isfinite(x) || !StepInRange(x)) {
        Fail("invalid TAVRO scaled signed step");
    }
    return TruncToS32(x);
}

}  // namespace

bool StepToF(float& value, float target, float step, float updateRate, float rateFactor, float zero) {
    // zero is passed in for the arrival test below, but only a value equal to 0 is accepted.
    if (!Finite(value) || !Finite(target) || !Finite(step) || !PositiveFinite(updateRate) ||
        !Finite(rateFactor) || zero != 0.0f) {
        Fail("invalid TAVRO float-step parameters");
    }
    // A zero step never moves the value; it only reports whether the target is already met.
    if (step == 0.0f) {
        return value == target;
    }
    const float s = target < value ? -step : step;
    const float delta = rateFactor * (updateRate * s);
    value = value + delta;
    // The remaining offset and the delta share a sign once the target is passed. From 9 toward 10
    // with a delta of 2, the value is 11, the product is 2, and the value is set to 10. Starting
    // on the target takes the same path and returns true.
    if ((value - target) * delta >= zero) {
        value = target;
        return true;
    }
    return false;
}

void ApproachF(float& value, float target, float fraction, float maxStep, float updateRate,
               float rateFactor, float snapDistance) {
    if (!Finite(value) || !Finite(target) || !Finite(fraction) || !Finite(maxStep) ||
        !PositiveFinite(updateRate) || !Finite(rateFactor) || !NonNegativeFinite(snapDistance)) {
        Fail("invalid TAVRO float approach parameters");
    }
    if (value == target) {
        return;
    }
    const float diff = target - value;
    // The grouping of these products is part of the result: float multiplication rounds at each
    // stage, so reordering the factors can change the last bits.
    const float f = (fraction * updateRate) * rateFactor;
    const float m = (maxStep * updateRate) * rateFactor;
    // Inside snapDistance the whole gap is taken, since a plain fraction would keep leaving a
    // smaller remainder. The limit below still applies to that full step.
    const float k = std::fabs(diff) < snapDistance ? 1.0f : f;
    float delta = k * diff;
    // Limits the move in both directions. A gap of 100 with a scaled fraction of 0.2 asks for 20,
    // and a scaled maximum of 10 reduces it to 10.
    if (delta > m) {
        delta = m;
    } else if (-m > delta) {
        delta = -m;
    }
    value = value + delta;
}

float ApproachZeroF(float& value, float fraction, float maxStep, float updateRate, float rateFactor,
                    float snapDistance) {
    if (!Finite(value) || !Finite(fraction) || !Finite(maxStep) || !PositiveFinite(updateRate) ||
        !Finite(rateFactor) || !NonNegativeFinite(snapDistance)) {
        Fail("invalid TAVRO zero-approach parameters");
    }
    const float f = (fraction * updateRate) * rateFactor;
    const float m = (maxStep * updateRate) * rateFactor;
    const float k = std::fabs(value) < snapDistance ? 1.0f : f;
    // Same scheme as ApproachF with target 0, but the delta has the sign of the value and is
    // therefore subtracted below.
    float delta = k * value;
    if (delta > m) {
        delta = m;
    } else if (-m > delta) {
        delta = -m;
    }
    value = value - delta;
    return value;
}

// Returns the distance still left after the step, so a caller can test for arrival. Contrast
// SmoothStepToS, which returns the gap from before its step.
float SmoothStepToF(float& value, float target, float fraction, float maxStep, float minStep,
                    float updateRate, float rateFactor, float snapDistance) {
    if (!Finite(value) || !Finite(target) || !Finite(fraction) || !Finite(maxStep) ||
        !Finite(minStep) || !PositiveFinite(updateRate) || !Finite(rateFactor) ||
        !NonNegativeFinite(snapDistance)) {
        Fail("invalid TAVRO float smooth-step parameters");
    }
    if (value == target) {
        return std::fabs(target - value);
    }
    const float minS = (minStep * updateRate) * rateFactor;
    const float f = (fraction * updateRate) * rateFactor;
    const float diff = target - value;
    float s = (std::fabs(diff) < snapDistance ? 1.0f : f) * diff;
    // A proportional step at least as large as the scaled minimum is used, limited to the scaled
    // maximum; smaller steps go to the branch below.
    if (s >= minS || s <= -minS) {
        const float maxS = (maxStep * updateRate) * rateFactor;
        value = value + std::fmax(-maxS, std::fmin(maxS, s));
    } else {
        if (s < minS) {
            value = value + minS;
            if (value > target) {
                value = target;
            }
            // Raising s to minS means the second adjustment also runs when minS is positive. With
            // value 0, target 1, s 0.2 and minS 0.5, the value goes to 0.5, back to 0, and is then
            // set to 1.
            s = minS;
        }
        if (s > -minS) {
            value = value - minS;
            if (value < target) {
                value = target;
            }
        }
    }
    return std::fabs(target - value);
}

bool ScaledStepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
                   float rateFactor) {
    if (!PositiveFinite(updateRate) || !Finite(rateFactor)) {
        Fail("invalid TAVRO scaled-step parameters");
    }
    if (step == 0) {
        return value == target;
    }
    // Narrowing the difference to 16 bits picks the shorter way round the circle. For value 32000
    // and target -32000 the difference 64000 becomes -1536, so the step goes upward through the
    // wrap.
    const std::int16_t d = Low16(static_cast<std::int32_t>(value) - target);
    const std::int16_t s = d <= 0 ? step : Low16(-static_cast<std::int32_t>(step));
    // No bias here, so any fraction of the scaled step is dropped toward zero.
    const float x = (updateRate * rateFactor) * static_cast<float>(s);
    if (!StepInRange(x)) {
        Fail("TAVRO scaled-step overflow");
    }
    const std::int32_t n = WrapAdd(value, TruncToS32(x));
    value = Low16(n);
    // Measures the gap again after the move, wrapped the same way. Continuing with a step of 2000,
    // n is 34000 and the gap is 464; its sign matches the step, so the target was passed and is
    // stored.
    const std::int32_t product = static_cast<std::int32_t>(Low16(static_cast<std::int64_t>(n) - target)) * s;
    if (product >= 0) {
        value = target;
        return true;
    }
    return false;
}

bool StepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
             float rateFactor, float bias) {
    if (!PositiveFinite(updateRate) || !Finite(rateFactor) || !Finite(bias)) {
        Fail("invalid TAVRO signed-step parameters");
    }
    if (step == 0) {
        return value == target;
    }
    // Plain numeric comparison: unlike ScaledStepToS and StepToAngleS, the direction does not take
    // the shorter way round.
    const std::int16_t s = value <= target ? step : Low16(-static_cast<std::int32_t>(step));
    const float x = Biased((updateRate * static_cast<float>(s)) * rateFactor, bias, s > 0);
    if (!StepInRange(x)) {
        Fail("TAVRO signed-step overflow");
    }
    const std::int32_t inc = TruncToS32(x);
    const std::int32_t n = WrapAdd(value, inc);
    // Judged on the narrowed sum before value is written. From 10 toward 12 with an increment of 3
    // the product is 1 * 3, so 12 is stored instead of 13.
    const std::int64_t product =
        (static_cast<std::int64_t>(Low16(n)) - target) * static_cast<std::int64_t>(Low16(inc));
    if (product >= 0) {
        value = target;
        return true;
    }
    value = Low16(n);
    return false;
}

bool StepToAngleS(std::int16_t& value, std::int16_t target, std::int16_t step, float updateRate,
                  float rateFactor, float bias) {
    if (!PositiveFinite(updateRate) || !Finite(rateFactor) || !Finite(bias)) {
        Fail("invalid TAVRO angle-step parameters");
    }
    std::int32_t d = static_cast<std::int32_t>(target) - value;
    std::int32_t s = 0;
    // The title wraps by 65535, not 65536.
    if (d >= 0) {
        // More than half a turn upward is shorter going down. From -20000 to 20000, d is 40000, so
        // the step turns negative and d becomes -25535.
        if (d >= 32768) {
            s = -step;
            d -= 65535;
        } else {
            s = step;
        }
    } else if (d >= -32767) {
        s = -step;
    } else {
        s = step;
        // The mirror case: a d of -40000 becomes 25535 and the step stays positive.
        d += 65535;
    }
    const std::int16_t s16 = Low16(s);
    if (s16 == 0) {
        return value == target;
    }
    const float x = Biased((updateRate * static_cast<float>(s16)) * rateFactor, bias, s16 > 0);
    if (!StepInRange(x)) {
        Fail("TAVRO angle-step overflow");
    }
    const std::int32_t inc = TruncToS32(x);
    // Passing the target is judged on the distance left after this step.
    const std::int64_t inc16 = Low16(inc);
    // With 100 left, an increment of 60 leaves 40 and the step goes on; an increment of 150 leaves
    // -50, the product turns negative, and the target is stored.
    if (inc16 * (static_cast<std::int64_t>(d) - inc16) <= 0) {
        value = target;
        return true;
    }
    value = Low16(static_cast<std::int64_t>(value) + inc);
    return false;
}

// Returns the new value and changes nothing in place. The sum stays 32 bits wide, so a caller
// storing it in a halfword has to narrow it. updateRate need only be finite here, not positive.
std::int32_t SmoothStepToSUpdateRate(std::int16_t value, std::int16_t target, std::int32_t scale,
                                     std::int32_t maxStep, float updateRate, float rateFactor,
                                     float bias) {
    if (scale == 0 || !Finite(updateRate) || !Finite(rateFactor) || !Finite(bias)) {
        Fail("invalid TAVRO smooth-step parameters");
    }
    const std::int32_t diff = Low16(static_cast<std::int32_t>(target) - value);
    // Integer division drops the remainder toward zero, so a difference of 7 with scale 4 gives 1.
    const std::int16_t q = Low16(diff / scale);
    // The comparison is widened to 64 bits because negating the lowest 32-bit maxStep would
    // overflow.
    if (q > maxStep || static_cast<std::int64_t>(q) < -static_cast<std::int64_t>(maxStep)) {
        const float x =
            Biased((updateRate * static_cast<float>(maxStep)) * rateFactor, bias, maxStep > 0);
        const std::int32_t inc = TruncScaledSigned(x);
        // The limit is biased and truncated once, then added or subtracted, so both directions
        // move by the same amount.
        return q > maxStep ? WrapAdd(value, inc) : WrapSub(value, inc);
    }
    const float x = Biased((updateRate * static_cast<float>(q)) * rateFactor, bias, q > 0);
    return WrapAdd(value, TruncScaledSigned(x));
}

std::int16_t SmoothStepToS(std::int16_t& value, std::int16_t target, std::int32_t scale,
                           std::int32_t maxStep, std::int32_t minStep, float updateRate,
                           float rateFactor, float bias) {
    if (scale == 0 || !PositiveFinite(updateRate) || !Finite(rateFactor) || !Finite(bias)) {
        Fail("invalid TAVRO signed smooth-step parameters");
    }
    // The wrapped gap sets the direction and is also the return value, so 0 means that the value
    // was on target when the call began.
    const std::int16_t diff = Low16(static_cast<std::int32_t>(target) - value);
    if (diff == 0) {
        return 0;
    }
    const std::int64_t q = Low16(diff / scale);
    const std::int64_t minS = minStep;
    // Only a quotient beyond minStep in size uses the proportional step; one equal to it falls
    // through to the minimum step.
    if (q > minS || q < -minS) {
        std::int64_t s = q < maxStep ? q : maxStep;
        if (s < -static_cast<std::int64_t>(maxStep)) {
            s = -static_cast<std::int64_t>(maxStep);
        }
        const float x = Biased((updateRate * static_cast<float>(s)) * rateFactor, bias, s > 0);
        value = Low16(static_cast<std::int64_t>(value) + TruncScaledSigned(x));
        return diff;
    }
    const float x = Biased((updateRate * static_cast<float>(minStep)) * rateFactor, bias, minStep > 0);
    const std::int64_t m = TruncScaledSigned(x);
    std::int64_t n = 0;
    if (diff >= 0) {
        n = value + m;
        // Stops the minimum step from passing the target. From 0 toward 3 with a scaled minimum of
        // 10, n is 10 and the gap is -7, so 3 is stored, while the call returns the original gap
        // of 3.
        if (Low16(target - n) <= 0) {
            n = target;
        }
    } else {
        n = value - m;
        if (Low16(target - n) >= 0) {
            n = target;
        }
    }
    value = Low16(n);
    return diff;
}

// Interpolates within one table row: the low byte of the angle, multiplied by scale, weights the
// delta. The caller must choose the row. With scale 1/256, a low byte of 128 adds half of
// sinDelta.
float InterpolateAngleSin(std::uint16_t angle, float scale, const AngleTableEntry& row) {
    return (static_cast<float>(angle & 0xFF) * scale) * row.sinDelta + row.sin;
}

float InterpolateAngleCos(std::uint16_t angle, float scale, const AngleTableEntry& row) {
    return (static_cast<float>(angle & 0xFF) * scale) * row.cosDelta + row.cos;
}

SkelAnimeMorphStep AdvanceSkelAnimeMorphWeight(float& weight, float morphRate, float updateRate,
                                               float rateFactor, float endWeight) {
    SkelAnimeMorphStep result;
    if (!Finite(weight) || !Finite(morphRate) || !Finite(rateFactor) || !Finite(endWeight) ||
        !PositiveFinite(updateRate)) {
        return result;
    }
    // Set before the equality test, so a weight already at its end is reported as valid but not
    // stepped.
    result.valid = true;
    if (weight == endWeight) {
        return result;
    }
    weight = weight - morphRate * (updateRate * rateFactor);
    result.stepped = true;
    result.steppedAgain = true;
    // The weight is expected to fall toward endWeight. From 1 toward 0 with a scaled step of 0.4
    // it gives 0.6, then 0.2, and the third call stops at 0 with stillMorphing false.
    if (weight > endWeight) {
        result.stillMorphing = true;
    } else {
        weight = endWeight;
    }
    return result;
}

// a is the divisor and must be non-zero for a finite result.
float ResolveLinearMorphBlend(float a, float b, float c) { return c - b / a; }

std::int32_t ResolveTaperAngle(float a, float b) {
    const float x = a * b;
    // Out-of-range or non-finite products give 0 instead of throwing. The upper test is done in
    // double because a float cannot hold 2147483647; the product 2^31 is rejected, while -2^31 is
    // accepted.
    if (!std::isfinite(x) || static_cast<double>(x) > 2147483647.0 || x < -2147483648.0f) {
        return 0;
    }
    return TruncToS32(x);
}

// Equals d minus the ResolveTaperedMorphRatio of the same a, b and c. When b equals c the division
// is skipped, so a is not used.
float ResolveTaperedMorphBlend(float a, float b, float c, float d) { return b == c ? d - c : d - b / a; }

float ResolveTaperedMorphRatio(float a, float b, float c) { return b == c ? c : b / a; }

std::uint8_t ResolveSkelAnimeUpdateMode(std::uint8_t animationMode) {
    // Maps modes 0 and 1 to kind 4, modes 2 and 3 to kind 6, and higher modes to kind 5.
    if (animationMode <= 1) {
        return 4;
    }
    if (animationMode <= 3) {
        return 6;
    }
    return 5;
}

}  // namespace tavro::gameplay
