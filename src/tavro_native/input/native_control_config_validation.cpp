#include <cmath>
#include <string>

#include "tavro_native/input/native_control_config.h"

namespace TavroNativeGame {
namespace {

bool InRange(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }

bool AllWithin(const std::array<float, 3>& values, float limit) {
    for (const float value : values) {
        if (!std::isfinite(value) || std::abs(value) > limit) return false;
    }
    return true;
}

bool Fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

bool ValidateNativeControlConfig(const NativeControlConfig& config, std::string* error) {
    if (config.controller_touchpad_index > 15) {
        return Fail(error, "controller touchpad index must be in [0, 15]");
    }
    if (config.movement_dead_zone_percent > 95 || config.look_dead_zone_percent > 95 ||
        config.trigger_dead_zone_percent > 95) {
        return Fail(error, "native control dead zones must be in [0, 95]");
    }
    if (!InRange(config.mouse_degrees_per_pixel, 0.01f, 20.0f) ||
        !InRange(config.free_camera_mouse_units_per_pixel, 0.1f, 40.0f) ||
        !InRange(config.right_stick_max_degrees_per_second, 10.0f, 1080.0f) ||
        !InRange(config.gyroscope_sensitivity, 0.01f, 10.0f) ||
        !InRange(config.accelerometer_sensitivity, 0.01f, 10.0f)) {
        return Fail(error, "native control sensitivity is outside its valid range");
    }
    if (!AllWithin(config.gyroscope_bias_dps, 10000.0f)) {
        return Fail(error, "native control gyroscope calibration is invalid");
    }
    if (!AllWithin(config.accelerometer_neutral, 100.0f)) {
        return Fail(error, "native control accelerometer calibration is invalid");
    }
    return true;
}

}  // namespace TavroNativeGame
