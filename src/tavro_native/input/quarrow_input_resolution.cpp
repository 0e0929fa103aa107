/*
 * Resolves one poll of host input into a handheld frame. Held digital controls come first, because
 * their summed steps compete with the analog stick for the circle pad and can also drive the
 * C-stick and the aim. The right stick then feeds the camera directly and the aim through an
 * optional filter. Last, the aim source picks whether motion comes from rates integrated into a
 * virtual tilt, from the controller's sensors, or from a blend of both. The filter and motion
 * state belong to the caller and are written only when `advance` is set, so other polls can be
 * repeated without moving the pose.
 */
#include "tavro_native/input/quarrow_input_resolution.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Quarrow::Input {
namespace {

constexpr double kAxisStep = kDigitalAxisStep;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Gravity in the level pose: atan2(z, -y) of it is a tilt of 0.
constexpr std::array<float, 3> kRestingGravity{0.0f, -1.0f, 0.0f};

std::int16_t RoundToAxis(double value, double limit) {
    return static_cast<std::int16_t>(std::round(std::clamp(value, -limit, limit)));
}

// Relative camera units fill the whole i16 range.
std::int16_t RoundToRelative(double value) {
    return static_cast<std::int16_t>(std::round(std::clamp(value, -32768.0, 32767.0)));
}

struct DigitalSums {
    std::int32_t pad_x = 0;
    std::int32_t pad_y = 0;
    std::int32_t c_stick_x = 0;
    std::int32_t c_stick_y = 0;
};

// ORs the held buttons into the frame straight away but returns the axis steps, since the caller
// still has to weigh them against the analog stick or use them as a look direction.
DigitalSums ApplyDigital(const DigitalState& digital, InputFrame& frame) {
    DigitalSums sums;
    for (std::size_t i = 0; i < kDigitalControlCount; ++i) {
        if (!digital.held[i]) continue;
        const DigitalControlRoute& route = kDigitalControlRoutes[i];
        const std::int32_t step = route.direction * kDigitalAxisStep;
        switch (route.kind) {
            case DigitalRouteKind::StandardButton:
            case DigitalRouteKind::ExtraButton: frame.buttons |= route.mask; break;
            case DigitalRouteKind::CirclePadX: sums.pad_x += step; break;
            case DigitalRouteKind::CirclePadY: sums.pad_y += step; break;
            case DigitalRouteKind::CStickX: sums.c_stick_x += step; break;
            case DigitalRouteKind::CStickY: sums.c_stick_y += step; break;
            default: break;
        }
    }
    // Opposite directions held together cancel, +154 and -154 giving 0, and the clamp keeps each
    // axis within one digital step.
    for (std::int32_t* sum : {&sums.pad_x, &sums.pad_y, &sums.c_stick_x, &sums.c_stick_y}) {
        *sum = std::clamp<std::int32_t>(*sum, -kDigitalAxisStep, kDigitalAxisStep);
    }
    return sums;
}

// A circular pad with a radial dead zone, saturating at radius 154.
std::array<std::int16_t, 2> AnalogPad(std::int16_t raw_x, std::int16_t raw_y, std::int32_t dead_zone_percent) {
    // -32768 is raised to -32767 so that both ends of the axis map to exactly -1 and 1.
    const double x = std::max<std::int32_t>(raw_x, -32767) / 32767.0;
    const double y = std::max<std::int32_t>(raw_y, -32767) / 32767.0;
    const double m = std::sqrt(x * x + y * y);
    const double d = std::clamp(dead_zone_percent, 0, 99) / 100.0;
    // The zero test matters when the dead zone is 0 percent: a centred stick would otherwise
    // divide by m = 0 below.
    if (m == 0.0 || m <= d) return {0, 0};
    // Dividing by m keeps the stick's direction while its length is rescaled. With an 18 percent
    // dead zone a deflection of 0.59 along x gives (0.59 - 0.18) / 0.82 = 0.5, so 77. A corner
    // with x = y = 1 counts as length 1 and gives 109 on each axis.
    const double scale = (std::min(m, 1.0) - d) / (1.0 - d) * kAxisStep / m;
    return {static_cast<std::int16_t>(std::round(x * scale)), static_cast<std::int16_t>(std::round(y * scale))};
}

// Applies the dead zone to one axis alone, unlike the radial rule of the circle pad, and keeps the
// fraction for the filter. The threshold is in raw axis units and must stay below 32767, which the
// caller's 95 percent cap ensures.
float LookAxis(std::int16_t value, float threshold) {
    const float magnitude = std::min(std::abs(static_cast<float>(value)), 32767.0f);
    if (threshold >= magnitude) return 0.0f;
    const float scaled = ((magnitude - threshold) / (32767.0f - threshold)) * 154.0f;
    return value < 0 ? -scaled : scaled;
}

// Moves the stored value the fraction `alpha` of the way to the raw one: 1 follows the stick at
// once, 0 holds the old value. Snapping below 0.5 ends the long decay after release: stored 0.8,
// raw 0 and alpha 0.5 give 0.4, which becomes 0.
float SmoothedComponent(float stored, float raw, float alpha) {
    const float next = stored + alpha * (raw - stored);
    return std::abs(next) < 0.5f ? 0.0f : next;
}

// Turn rates in degrees per second; both are signed, and the inversions are already applied.
struct Rates {
    double yaw = 0.0;
    double pitch = 0.0;
};

// Divides by `dt` so that integrating the rate over the same `dt` gives back the angle of the
// mouse travel, whatever the poll length. Ten pixels right at 0.35 degrees in 0.016 s make a yaw
// of -218.75. `dt` must not be 0; ApplyMotion keeps it at 0.001 or more.
Rates MouseRates(const MappingConfig& config, const PhysicalInputState& physical, double dt, double sx, double sy) {
    const double per_pixel = config.mouse_degrees_per_pixel;
    return {-static_cast<double>(physical.mouse_dx) * per_pixel / dt * sx,
            static_cast<double>(physical.mouse_dy) * per_pixel / dt * sy};
}

Rates StickRates(const MappingConfig& config, const AimTransform& aim, float fx, float fy, double sx, double sy) {
    const double scale = std::clamp(aim.aim_scale, 0.0f, 8.0f);
    const double full = config.right_stick_max_degrees_per_second;
    // The negative divisor makes right and up negative rates, the same sense as mouse travel with
    // positive dx and negative dy. At 180 degrees per second and scale 1, fx = 77 gives a yaw of
    // -90.
    Rates rates{(fx / -kAxisStep) * full * scale * sx, (fy / -kAxisStep) * full * scale * sy};
    // These flips come on top of `sx` and `sy`, so an axis inverted in both the config and the aim
    // policy turns the normal way again.
    if (aim.invert_x) rates.yaw = -rates.yaw;
    if (aim.invert_y) rates.pitch = -rates.pitch;
    return rates;
}

void ApplyControllerGyroscope(const MappingConfig& config, const MotionObservation& motion, double sx, double sy,
                              InputFrame& frame) {
    if (!motion.gyroscope_valid) return;
    const double k = config.gyroscope_sensitivity;
    const auto& bias = config.gyroscope_bias_dps;
    // The bias is removed before scaling, so it is in the sensor's own units. Inverting x flips
    // components 1 and 2 here and component 0 of the accelerometer, which together describe a
    // mirror image across the x axis.
    frame.gyroscope = {static_cast<float>((motion.gyroscope[0] - bias[0]) * k * sy),
                       static_cast<float>((motion.gyroscope[1] - bias[1]) * k * sx),
                       static_cast<float>((motion.gyroscope[2] - bias[2]) * k * sx)};
    frame.gyroscope_valid = true;
}

void ApplyControllerAccelerometer(const MappingConfig& config, const MotionObservation& motion, double sx,
                                  double sy, InputFrame& frame) {
    if (!motion.accelerometer_valid) return;
    const double k = config.accelerometer_sensitivity;
    frame.accelerometer = {static_cast<float>(motion.accelerometer[0] * k * sx),
                           static_cast<float>(motion.accelerometer[1] * k),
                           static_cast<float>(motion.accelerometer[2] * k * sy)};
    frame.accelerometer_valid = true;
}

// Mouse and stick aim tilt a virtual handheld about its X axis.
void ApplyVirtualMotion(const Rates& rates, double dt, bool advance, VirtualMotionState* motion, InputFrame& frame) {
    // Without a state each call starts from the level pose, and nothing is kept.
    const double tilt = motion != nullptr ? motion->pitch_radians : 0.0;
    // A poll that does not advance still reports the rates, but at the unchanged tilt.
    const double delta = advance ? rates.pitch * dt * kRadiansPerDegree : 0.0;
    // Wrapping to -pi..pi keeps the stored tilt from growing without bound over many turns.
    const double next = std::remainder(tilt + delta, 2.0 * std::numbers::pi);
    // The yaw axis is split at the tilt halfway through the step, as the pitch changes during it.
    const double mid = tilt + delta / 2.0;
    frame.gyroscope = {static_cast<float>(rates.pitch), static_cast<float>(rates.yaw * std::cos(mid)),
                       static_cast<float>(-rates.yaw * std::sin(mid))};
    // From level, a pitch rate of 90 over 0.1 s tilts by 9 degrees and gives gravity (0, -0.988,
    // 0.156).
    frame.accelerometer = {0.0f, static_cast<float>(-std::cos(next)), static_cast<float>(std::sin(next))};
    frame.gyroscope_valid = true;
    frame.accelerometer_valid = true;
    if (advance && motion != nullptr) {
        motion->pitch_radians = next;
        motion->virtual_pose = true;
        // Hands the new tilt to the composition, so the automatic source would continue from this
        // pose, and the cleared mode makes it choose its device afresh.
        motion->composition.RestoreGravity(frame.accelerometer);
        motion->automatic_mode = kAutomaticModeNone;
    }
}

// Whether every component, scaled in double precision as the aim step scales it, is a finite f32.
bool ScalesToFinite(const std::array<float, 3>& values, const std::array<float, 3>& offset, double factor) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The product can be finite as a double and still not fit a float: 1e38 times a
        // sensitivity of 10 is 1e39, above the float limit of about 3.4e38.
        const double scaled = static_cast<double>(values[i] - offset[i]) * factor;
        if (!std::isfinite(scaled) || std::abs(scaled) > std::numeric_limits<float>::max()) return false;
    }
    return true;
}

// A sensor reading that is not a number, or overflows once scaled, is dropped for this poll: fed on,
// it would stay in the virtual pitch for the rest of the run.
MotionObservation FiniteReadings(const MappingConfig& config, const MotionObservation& motion) {
    MotionObservation finite = motion;
    // Each sensor is judged alone, so a bad gyroscope reading leaves a good accelerometer reading
    // in use. The default observation supplies the replacement values.
    const MotionObservation resting;
    if (finite.gyroscope_valid &&
        !ScalesToFinite(motion.gyroscope, config.gyroscope_bias_dps, config.gyroscope_sensitivity)) {
        finite.gyroscope = resting.gyroscope;
        finite.gyroscope_valid = false;
    }
    if (finite.accelerometer_valid &&
        !ScalesToFinite(motion.accelerometer, {0.0f, 0.0f, 0.0f}, config.accelerometer_sensitivity)) {
        finite.accelerometer = resting.accelerometer;
        finite.accelerometer_valid = false;
    }
    return finite;
}

bool GamepadActive(const MappingConfig& config, const PhysicalInputState& physical, std::uint32_t previous_buttons) {
    // A button that is merely held does not count: previous 0x1 and current 0x3 leave 0x2 as the
    // new press. Without this a held button would keep taking the aim back from an idle mouse.
    if (((physical.gamepad_buttons & ~previous_buttons) | physical.gamepad_pressed) != 0) return true;
    const std::int32_t look = config.look_dead_zone_percent;
    const std::int32_t movement = config.movement_dead_zone_percent;
    // A stick counts as long as it is outside its dead zone, so the left stick also selects the
    // controller.
    return ConvertHostAxisToNative(physical.right_stick_x, look) != 0 ||
           ConvertHostAxisToNative(physical.right_stick_y, look) != 0 ||
           ConvertHostAxisToNative(physical.left_stick_x, movement) != 0 ||
           ConvertHostAxisToNative(physical.left_stick_y, movement) != 0;
}

// Chooses mouse or controller for this poll, turns that device's input into rates and sensor
// readings, and lets the composition merge them into one continuous pose. The choice is sticky:
// with neither device active the last one stays.
void ApplyAutomaticMotion(const MappingConfig& config, const PhysicalInputState& physical, const AimTransform& aim,
                          float fx, float fy, double dt, double sx, double sy, bool advance,
                          VirtualMotionState* given, InputFrame& frame) {
    // A null state is replaced by a throwaway one, so the code below needs no null checks.
    VirtualMotionState scratch;
    VirtualMotionState& state = given != nullptr ? *given : scratch;

    std::uint32_t mode = state.automatic_mode;
    // Mouse movement is tested first and wins when both devices are active in one poll.
    if (physical.mouse_dx != 0 || physical.mouse_dy != 0) {
        mode = kAutomaticModeMouse;
    } else if (GamepadActive(config, physical, state.previous_gamepad_buttons)) {
        mode = kAutomaticModeController;
    } else if (mode == kAutomaticModeNone) {
        // With no earlier choice, the kind of pose last stored decides.
        mode = state.virtual_pose ? kAutomaticModeMouse : kAutomaticModeController;
    }

    Rates rates;
    InputFrame sensors;  // the controller's readings, resting when unset
    bool physical_input = false;
    if (mode == kAutomaticModeMouse) {
        rates = MouseRates(config, physical, dt, sx, sy);
    } else {
        rates = StickRates(config, aim, fx, fy, sx, sy);
        ApplyControllerGyroscope(config, physical.motion, sx, sy, sensors);
        ApplyControllerAccelerometer(config, physical.motion, sx, sy, sensors);
        physical_input = sensors.gyroscope_valid || sensors.accelerometer_valid;
        // A poll without sensor data keeps the previous kind of pose. Changing the flag would make
        // the composition re-base for a single missed reading.
        if (!physical_input && state.composition.has_physical) physical_input = state.composition.last_physical;
    }

    const MotionSample sample = state.composition.Sample(
        sensors.accelerometer, sensors.accelerometer_valid, sensors.gyroscope, static_cast<float>(rates.pitch),
        static_cast<float>(rates.yaw), dt, physical_input, advance);
    frame.accelerometer = sample.accelerometer;
    frame.gyroscope = sample.gyroscope;
    frame.accelerometer_valid = true;
    frame.gyroscope_valid = true;

    if (advance) {
        state.automatic_mode = mode;
        // Stored only on advancing polls, so a press first seen between refreshes still counts as
        // new at the next refresh if it is held until then.
        state.previous_gamepad_buttons = physical.gamepad_buttons;
        // Reads the tilt back from the merged gravity, in the same convention ApplyVirtualMotion
        // uses, so switching to a purely virtual source continues from here.
        state.pitch_radians = std::atan2(static_cast<double>(sample.accelerometer[2]),
                                         -static_cast<double>(sample.accelerometer[1]));
        state.virtual_pose = !physical_input;
    }
}

void ApplyMotion(const MappingConfig& config, const PhysicalInputState& device, const AimTransform& aim,
                 const DigitalSums& sums, float fx, float fy, bool advance, VirtualMotionState* motion,
                 InputFrame& frame) {
    PhysicalInputState physical = device;
    physical.motion = FiniteReadings(config, device.motion);
    // A non-finite period falls back to the smallest step, so the mouse rates never divide by zero
    // or by NaN.
    const double dt = std::isfinite(physical.period) ? std::clamp(physical.period, 0.001, 0.25) : 0.001;
    const double sx = config.invert_x ? -1.0 : 1.0;
    const double sy = config.invert_y ? -1.0 : 1.0;
    const double full = config.right_stick_max_degrees_per_second;
    switch (config.aim_source) {
        case MotionSource::DigitalLook:
            // The sums are -154, 0 or 154, so each rate is either 0 or the full stick speed. The
            // aim policy's scale and inversions do not apply to digital look.
            ApplyVirtualMotion({(sums.c_stick_x / -kAxisStep) * full * sx, (sums.c_stick_y / -kAxisStep) * full * sy},
                               dt, advance, motion, frame);
            // The virtual and automatic sources store their own pose and must return here: the
            // code after the switch would mark the pose as not virtual and restart the
            // composition.
            return;
        case MotionSource::Mouse:
            ApplyVirtualMotion(MouseRates(config, physical, dt, sx, sy), dt, advance, motion, frame);
            return;
        case MotionSource::RightStick:
            ApplyVirtualMotion(StickRates(config, aim, fx, fy, sx, sy), dt, advance, motion, frame);
            return;
        case MotionSource::Automatic:
            ApplyAutomaticMotion(config, physical, aim, fx, fy, dt, sx, sy, advance, motion, frame);
            return;
        // Both sources pass on the gyroscope and the accelerometer alike.
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerMotion:
            ApplyControllerGyroscope(config, physical.motion, sx, sy, frame);
            ApplyControllerAccelerometer(config, physical.motion, sx, sy, frame);
            break;
        case MotionSource::ControllerAccelerometer:
            ApplyControllerAccelerometer(config, physical.motion, sx, sy, frame);
            break;
        default: break;
    }
    // Keep the virtual pose at the controller's tilt, so a later switch to a virtual source starts there.
    if (advance && motion != nullptr) {
        motion->RestoreGravity(frame.accelerometer_valid ? frame.accelerometer : kRestingGravity);
        // RestoreGravity has just set this flag, so the order matters. Cleared, it makes an idle
        // automatic source start with the controller.
        motion->virtual_pose = false;
    }
}

}  // namespace

InputFrame ResolveInput(const MappingConfig& config, const PhysicalInputState& physical, const DigitalState& digital,
                        const AimTransform& aim, CStickFilterState* filter, bool advance, VirtualMotionState* motion) {
    InputFrame frame;
    const DigitalSums sums = ApplyDigital(digital, frame);

    std::int16_t stick_x = 0;
    std::int16_t stick_y = 0;
    if (config.movement_stick == AnalogStick::Left) {
        stick_x = physical.left_stick_x;
        stick_y = physical.left_stick_y;
    } else if (config.movement_stick == AnalogStick::Right) {
        stick_x = physical.right_stick_x;
        stick_y = physical.right_stick_y;
    }
    const auto pad = AnalogPad(stick_x, stick_y, config.movement_dead_zone_percent);
    // The analog value wins only when strictly larger than the digital one.
    frame.circle_pad_x = static_cast<std::int16_t>(std::abs(pad[0]) > std::abs(sums.pad_x) ? pad[0] : sums.pad_x);
    // Each axis picks its winner alone, so x can come from the stick while y comes from a held
    // control. A tie of 154 against -154 goes to the digital side.
    frame.circle_pad_y = static_cast<std::int16_t>(std::abs(pad[1]) > std::abs(sums.pad_y) ? pad[1] : sums.pad_y);

    // 20 percent gives 6553.4 raw units.
    const float threshold = static_cast<float>(std::clamp(config.look_dead_zone_percent, 0, 95)) * 32767.0f / 100.0f;
    const float rx = LookAxis(physical.right_stick_x, threshold);
    const float ry = LookAxis(physical.right_stick_y, threshold);

    float fx = rx;
    float fy = ry;
    if (filter != nullptr) {
        // Between refreshes the stored pair is used as it stands, so extra host polls do not speed
        // up the smoothing.
        if (advance) {
            const float alpha = std::clamp(aim.c_stick_smoothing, 0.0f, 1.0f);
            filter->x = SmoothedComponent(filter->x, rx, alpha);
            filter->y = SmoothedComponent(filter->y, ry, alpha);
        }
        fx = filter->x;
        fy = filter->y;
    }

    const MotionSource camera = NormalizeCameraSource(config.free_camera_source);
    const bool mouse_moved = physical.mouse_dx != 0 || physical.mouse_dy != 0;
    // A mouse camera stays relative even when the mouse rests, sending 0. The automatic one is
    // relative only in polls with mouse movement and otherwise follows the right stick.
    if (camera == MotionSource::Mouse || (camera == MotionSource::Automatic && mouse_moved)) {
        const double units = config.free_camera_mouse_units_per_pixel;
        frame.c_stick_x = RoundToRelative(static_cast<double>(physical.mouse_dx) * units);
        // The sign flip turns downward mouse travel into a negative C-stick y: at 4 units per
        // pixel, dy = 10 gives -40.
        frame.c_stick_y = RoundToRelative(-static_cast<double>(physical.mouse_dy) * units);
        frame.c_stick_relative = true;
    } else if (camera == MotionSource::DigitalLook) {
        frame.c_stick_x = RoundToAxis(sums.c_stick_x, kAxisStep);
        frame.c_stick_y = RoundToAxis(sums.c_stick_y, kAxisStep);
    } else if (camera == MotionSource::RightStick || camera == MotionSource::Automatic) {
        // The camera takes the unfiltered stick; smoothing affects only the aim.
        frame.c_stick_x = RoundToAxis(rx, kAxisStep);
        frame.c_stick_y = RoundToAxis(ry, kAxisStep);
    }

    ApplyMotion(config, physical, aim, sums, fx, fy, advance, motion, frame);
    return frame;
}

void SwapGamepadSources(std::span<HostBinding> bindings, GamepadButton first, GamepadButton second) {
    if (first == GamepadButton::None || second == GamepadButton::None) return;
    for (HostBinding& binding : bindings) {
        // The else branch keeps a binding that was just changed from being swapped straight back.
        if (binding.gamepad == first) {
            binding.gamepad = second;
        } else if (binding.gamepad == second) {
            binding.gamepad = first;
        }
    }
}

}  // namespace Quarrow::Input
