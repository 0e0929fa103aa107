#pragma once

// One poll of host input to one handheld frame: digital controls to buttons and stick steps, a host
// stick to the circle pad, the right stick, mouse or look controls to the C-stick (the free camera),
// and the aim source to the motion sensors.

#include <array>
#include <cstdint>
#include <span>

#include "tavro_native/input/quarrow_host_binding.h"
#include "tavro_native/input/quarrow_input_frame.h"
#include "tavro_native/input/quarrow_input_names.h"
#include "tavro_native/input/quarrow_input_routes.h"
#include "tavro_native/input/quarrow_motion_composition.h"
#include "tavro_native/input/quarrow_physical_input_state.h"

namespace Quarrow::Input {

struct MappingConfig {
    AnalogStick movement_stick = AnalogStick::Left;
    std::int32_t movement_dead_zone_percent = 18;  // used clamped to 0..99
    std::int32_t look_dead_zone_percent = 20;      // used clamped to 0..95
    MotionSource aim_source = MotionSource::Automatic;
    MotionSource free_camera_source = MotionSource::Mouse;
    float mouse_degrees_per_pixel = 0.35f;
    float free_camera_mouse_units_per_pixel = 4.0f;
    float right_stick_max_degrees_per_second = 180.0f;
    float gyroscope_sensitivity = 1.0f;
    float accelerometer_sensitivity = 1.0f;
    bool invert_x = false;  // yaw and accelerometer x
    bool invert_y = false;  // pitch and accelerometer z
    std::array<float, 3> gyroscope_bias_dps{0.0f, 0.0f, 0.0f};
    std::array<float, 3> accelerometer_neutral{0.0f, -1.0f, 0.0f};  // carried, not used here
};

// The top-screen interface's C-stick aim policy.
struct AimTransform {
    float aim_scale = 1.0f;          // used clamped to 0..8
    float c_stick_smoothing = 1.0f;  // used clamped to 0..1
    bool invert_x = false;
    bool invert_y = false;
};

// The smoothed right-stick pair of the stick aim, kept between frames.
struct CStickFilterState {
    float x = 0.0f;
    float y = 0.0f;
};

// `advance` is set when the poll feeds a guest refresh: only then do the filter, the virtual motion
// and the automatic source's choice move on. Both states may be null.
InputFrame ResolveInput(const MappingConfig& config, const PhysicalInputState& physical, const DigitalState& digital,
                        const AimTransform& aim, CStickFilterState* filter, bool advance, VirtualMotionState* motion);

// Exchanges two gamepad buttons across the bindings; nothing when either is none.
void SwapGamepadSources(std::span<HostBinding> bindings, GamepadButton first, GamepadButton second);

}  // namespace Quarrow::Input
