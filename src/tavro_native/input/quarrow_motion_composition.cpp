/*
 * Merges controller sensors and virtual pitch and yaw rates into one pose that does not jump when
 * the input changes kind. An orientation quaternion carries measured gravity into the reported
 * frame; every sample turns it by the rates and rotates both sensors through it. The gravity last
 * reported is kept as a reference, and a change between physical and virtual input rebuilds the
 * orientation to match it. State is written only on advancing samples, and the restore and reset
 * methods work by forcing that rebuild on the next sample.
 */
#include "tavro_native/input/quarrow_motion_composition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Quarrow::Input {
namespace {

using Vec = std::array<double, 3>;
using Quat = std::array<double, 4>;  // w, x, y, z

constexpr Quat kIdentity{1.0, 0.0, 0.0, 0.0};
constexpr Vec kDown{0.0, -1.0, 0.0};

Vec ToVec(const std::array<float, 3>& v) { return {v[0], v[1], v[2]}; }
std::array<float, 3> ToFloat(const Vec& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const Vec& v) { return std::sqrt(Dot(v, v)); }

// v / |v|, or `fallback` when the length is not finite or below 1e-8.
Vec NormalizedOr(const Vec& v, const Vec& fallback) {
    const double length = Length(v);
    if (!std::isfinite(length) || length < 1e-8) return fallback;
    return {v[0] / length, v[1] / length, v[2] / length};
}

Quat NormalizedOrIdentity(const Quat& q) {
    const double norm2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The limit applies to the squared norm, so 1e-16 matches the 1e-8 length limit used for
    // vectors.
    if (!std::isfinite(norm2) || norm2 < 1e-16) return kIdentity;
    const double norm = std::sqrt(norm2);
    return {q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm};
}

// The product applies `b` first and then `a` when used with Rotate, so the order of the arguments
// matters.
Quat Multiply(const Quat& a, const Quat& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

Vec Rotate(const Quat& q, const Vec& v) {
    // Uses two cross products in place of two quaternion products, which holds only for a unit
    // `q`.
    const Vec u{q[1], q[2], q[3]};
    const Vec c = Cross(u, v);
    const Vec t{2.0 * c[0], 2.0 * c[1], 2.0 * c[2]};
    const Vec ut = Cross(u, t);
    return {v[0] + q[0] * t[0] + ut[0], v[1] + q[0] * t[1] + ut[1], v[2] + q[0] * t[2] + ut[2]};
}

// A rotation by `degrees` about the unit `axis`.
Quat AxisAngle(const Vec& axis, double degrees) {
    const double half = degrees * std::numbers::pi / 180.0 / 2.0;
    const double s = std::sin(half);
    return {std::cos(half), axis[0] * s, axis[1] * s, axis[2] * s};
}

// The shortest rotation carrying `from` onto `to` (both unit), a half turn for opposite vectors.
Quat ShortestArc(const Vec& from, const Vec& to) {
    const double c = std::clamp(Dot(from, to), -1.0, 1.0);
    if (c >= -0.999999) {
        const Vec axis = Cross(from, to);
        // Normalizing (1 + cos, axis * sin) yields the half-angle quaternion without trigonometry:
        // a right angle gives (1, axis) / sqrt(2), which is cos 45 and sin 45.
        return NormalizedOrIdentity({1.0 + c, axis[0], axis[1], axis[2]});
    }
    // For nearly opposite vectors the cross product vanishes and names no axis, so one
    // perpendicular to `from` is built. The helper axis is switched when `from` lies close to x,
    // to keep that cross product well away from zero.
    const Vec other = std::abs(from[0]) < 0.8 ? Vec{1.0, 0.0, 0.0} : Vec{0.0, 1.0, 0.0};
    const Vec axis = NormalizedOr(Cross(from, other), kDown);
    // A real part of 0 is a rotation by 180 degrees.
    return {0.0, axis[0], axis[1], axis[2]};
}

}  // namespace

void MotionCompositionState::RestoreGravity(const std::array<float, 3>& gravity) {
    orientation = kIdentity;
    reference_gravity = gravity;
    last_gravity = {0.0f, -1.0f, 0.0f};
    has_reference = true;
    // Forces the next sample to re-base, so the identity set above is only provisional and the
    // reference gravity decides the real orientation.
    has_physical = false;
    last_physical = false;
}

MotionSample MotionCompositionState::Sample(const std::array<float, 3>& accelerometer, bool accelerometer_valid,
                                            const std::array<float, 3>& gyroscope, float pitch_rate,
                                            float yaw_rate, double dt, bool physical, bool advance) {
    const PreciseMotionSample precise =
        SamplePrecise(accelerometer, accelerometer_valid, gyroscope, pitch_rate, yaw_rate, dt, physical, advance);
    return {ToFloat(precise.accelerometer), ToFloat(precise.gyroscope)};
}

PreciseMotionSample MotionCompositionState::SamplePrecise(const std::array<float, 3>& accelerometer,
                                                          bool accelerometer_valid,
                                                          const std::array<float, 3>& gyroscope, float pitch_rate,
                                                          float yaw_rate, double dt, bool physical, bool advance) {
    // All work is done on a copy, so a sample that does not advance leaves the pose untouched.
    MotionCompositionState next = *this;
    // Without a fresh accelerometer reading the last one stands in. Virtual input ignores it and
    // starts from plain down, leaving the whole tilt to the orientation.
    if (accelerometer_valid) next.last_gravity = accelerometer;
    const Vec measured = physical ? ToVec(next.last_gravity) : kDown;
    const Vec measured_unit = NormalizedOr(measured, kDown);

    // Re-base on the first call and whenever the physical flag changes.
    if (!(next.has_physical && next.last_physical == physical)) {
        next.orientation = kIdentity;
        if (next.has_reference) {
            // Chosen so that the new measurement points where the last reported gravity did. With
            // down measured and a reference of (0, 0, 1), it is a quarter turn about x, and the
            // switch causes no jump.
            next.orientation = ShortestArc(measured_unit, NormalizedOr(ToVec(next.reference_gravity), kDown));
        }
        next.has_physical = true;
        next.last_physical = physical;
    }

    const double step = std::clamp(dt, 0.001, 0.25);
    const double measured_length = Length(measured);
    // Yaw turns about the opposite of measured gravity, so it leaves the reported gravity
    // direction alone.
    const Vec up = (std::isfinite(measured_length) && measured_length >= 1e-8)
                       ? Vec{-measured_unit[0], -measured_unit[1], -measured_unit[2]}
                       : Vec{0.0, 1.0, 0.0};
    const double pitch = pitch_rate;
    const double yaw = yaw_rate;
    const Vec yaw_vector{yaw * up[0], yaw * up[1], yaw * up[2]};
    const double yaw_length = Length(yaw_vector);

    const auto stepped = [&](double h) {
        // The angles are negative because a fixed direction such as gravity appears to turn
        // against the device's own rotation. Rates near zero skip the rotation, which also avoids
        // dividing by a yaw length of 0.
        const Quat a = std::abs(pitch) < 1e-10 ? kIdentity : AxisAngle({1.0, 0.0, 0.0}, -pitch * h);
        const Quat c = yaw_length < 1e-10
                           ? kIdentity
                           : AxisAngle({yaw_vector[0] / yaw_length, yaw_vector[1] / yaw_length,
                                        yaw_vector[2] / yaw_length},
                                       -yaw_length * h);
        // Yaw is applied first, in the measured frame, then the stored orientation, then pitch
        // about the reported x axis. Normalizing each time keeps rounding errors from building up.
        return NormalizedOrIdentity(Multiply(Multiply(a, next.orientation), c));
    };
    // The gyroscope is rotated with the pose at mid-step, since it describes the whole interval,
    // while gravity uses the pose at its end.
    const Quat half = stepped(step / 2.0);
    const Quat full = stepped(step);

    const Vec out_accelerometer = Rotate(full, measured);
    const Vec rotated_gyroscope = Rotate(half, ToVec(gyroscope));
    const Vec half_gravity = NormalizedOr(Rotate(half, measured), kDown);
    // Adds the virtual rates to the rotated sensor rates. Subtracting yaw times gravity puts yaw
    // on the upward axis: in the level pose gravity is (0, -1, 0), so all of it lands on component
    // 1.
    const Vec out_gyroscope{rotated_gyroscope[0] + pitch - yaw * half_gravity[0],
                            rotated_gyroscope[1] - yaw * half_gravity[1],
                            rotated_gyroscope[2] - yaw * half_gravity[2]};

    if (advance) {
        orientation = full;
        // The next change of input kind starts from this gravity.
        reference_gravity = ToFloat(out_accelerometer);
        has_reference = true;
        last_gravity = next.last_gravity;
        has_physical = next.has_physical;
        last_physical = next.last_physical;
    }
    return {out_accelerometer, out_gyroscope};
}

void VirtualMotionState::RestoreGravity(const std::array<float, 3>& gravity) {
    automatic_mode = kAutomaticModeNone;
    previous_gamepad_buttons = 0;
    // Tilt about x depends on components 1 and 2 alone; when both are 0 there is no angle to read,
    // and the tilt becomes 0.
    const bool usable = std::isfinite(gravity[1]) && std::isfinite(gravity[2]) &&
                        !(gravity[1] == 0.0f && gravity[2] == 0.0f);
    // (0, -1, 0) gives 0 and (0, 0, 1) gives pi / 2.
    pitch_radians = usable ? std::atan2(static_cast<double>(gravity[2]), -static_cast<double>(gravity[1])) : 0.0;
    virtual_pose = true;
    composition.RestoreGravity(gravity);
}

void VirtualMotionState::ResetController() {
    previous_gamepad_buttons = 0;
    // A mouse choice survives the reset; a controller choice is dropped, and `virtual_pose` then
    // settles an idle automatic source.
    if (automatic_mode == kAutomaticModeController) automatic_mode = kAutomaticModeNone;
    // The reference gravity is left in place, so the next sample re-bases onto the current pose,
    // not the level one.
    composition.has_physical = false;
    composition.last_gravity = {0.0f, -1.0f, 0.0f};
}

}  // namespace Quarrow::Input
