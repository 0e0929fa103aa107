/*
 * Describes the attached SDL game controllers, picks one and reads it into a PhysicalInputState.
 * ResolveSdlController lets SelectControllerDevice choose an instance id and returns the matching
 * pointer, which SampleSdlController can then read. Sensors, touchpads and the serial go through
 * the SdlControllerFeatures passed in, while buttons, axes and the GUID come straight from SDL.
 * Nothing is kept here between calls, so the caller has to supply the previous instance id.
 */
#include "tavro_native/session/tavro_native_a32_window_input_controller.h"

#include <algorithm>
#include <array>
#include <string>

#include <SDL2/SDL_joystick.h>

#include "tavro_native/input/quarrow_sdl_motion.h"
#include "tavro_native/input/quarrow_touch.h"

namespace Quarrow::Input {
namespace {

// Buttons 0 to 20 take the bits of the same number in `gamepad_buttons`; the trigger bits share
// that word, so check them before raising this.
constexpr int kSdlButtonCount = 21;

// 33 characters hold the 32 hex digits of a 16-byte GUID and the terminator.
std::string GuidText(SDL_GameController* controller) {
    std::array<char, 33> text{};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), text.data(),
                              static_cast<int>(text.size()));
    return std::string(text.data());
}

bool Attached(SDL_GameController* controller) {
    return controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_TRUE;
}

// An enabled sensor, or one that can be enabled, read with its timestamp; false when it gives nothing.
bool ReadSensor(SDL_GameController* controller, SDL_SensorType sensor, const SdlControllerFeatures& features,
                std::array<float, 3>& values, std::uint64_t& timestamp) {
    if (!features.HasSensor(controller, sensor)) return false;
    // An already enabled sensor is not enabled again; a nonzero result means it could not be.
    if (!features.IsSensorEnabled(controller, sensor) && features.SetSensorEnabled(controller, sensor, true) != 0) {
        return false;
    }
    std::uint64_t stamp = 0;
    // A failed read may have written some values, so they are zeroed; `timestamp` then keeps what
    // the caller put there.
    if (features.SensorData(controller, sensor, &stamp, values.data(), static_cast<int>(values.size())) != 0) {
        values = {};
        return false;
    }
    timestamp = stamp;
    return true;
}

}  // namespace

std::int16_t NegateStickAxis(std::int16_t value) {
    // Negating -32768 gives 32768, which the cast would wrap back to -32768, turning one full
    // deflection into the opposite one.
    return value == INT16_MIN ? INT16_MAX : static_cast<std::int16_t>(-value);
}

SdlControllerSelection ResolveSdlController(const SdlControllerMap& controllers, std::string_view guid,
                                            std::string_view serial, std::int32_t previous_instance_id,
                                            const SdlControllerFeatures& features) {
    SdlControllerSelection selection;
    for (const auto& [instance_id, controller] : controllers) {
        if (!Attached(controller)) continue;
        DeviceDescriptor device;
        // The index is the SDL instance id, not a list position; the `selected` test and the map
        // lookup below depend on that.
        device.index = instance_id;
        device.guid = GuidText(controller);
        const char* name = SDL_GameControllerName(controller);
        device.name = name != nullptr ? std::string(name) : device.guid;
        if (const char* reported = features.Serial(controller); reported != nullptr) {
            device.serial = NormalizeControllerSerial(reported);
        }
        device.has_gyroscope = features.HasSensor(controller, SDL_SENSOR_GYRO);
        device.has_accelerometer = features.HasSensor(controller, SDL_SENSOR_ACCEL);
        device.touchpad_count = std::max(features.TouchpadCount(controller), 0);
        selection.devices.push_back(std::move(device));
    }
    // The unordered map has no fixed iteration order; sorting gives the selection the same list
    // for the same controllers.
    std::sort(selection.devices.begin(), selection.devices.end(),
              [](const DeviceDescriptor& a, const DeviceDescriptor& b) { return a.index < b.index; });
    const std::int32_t chosen = SelectControllerDevice(selection.devices, guid, serial, previous_instance_id);
    for (DeviceDescriptor& device : selection.devices) device.selected = device.index == chosen;
    // A negative choice leaves the null controller and id -1, with the devices still listed.
    if (chosen >= 0) {
        selection.instance_id = chosen;
        selection.controller = controllers.at(chosen);
    }
    return selection;
}

void SampleSdlController(SDL_GameController* controller, PhysicalInputState& state, bool read_buttons,
                         std::int32_t touchpad, std::int16_t trigger_threshold, const SdlControllerFeatures& features) {
    // Clearing comes before the attachment test, so a controller unplugged while a button is held
    // does not leave it pressed.
    state.gamepad_buttons = 0;
    state.gamepad_pressed = 0;
    state.left_stick_x = state.left_stick_y = state.right_stick_x = state.right_stick_y = 0;
    state.motion = MotionObservation{};
    state.touchpad = NormalizedTouch{};
    if (!Attached(controller)) return;

    if (read_buttons) {
        for (int button = 0; button < kSdlButtonCount; ++button) {
            if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0) {
                // Button 3, for example, sets 1u << 3 = 8.
                state.gamepad_buttons |= 1u << button;
            }
        }
        // The threshold itself does not count: with 8000, a reading of 8000 is released and 8001
        // pressed.
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > trigger_threshold) {
            state.gamepad_buttons |= kLeftTriggerBit;
        }
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > trigger_threshold) {
            state.gamepad_buttons |= kRightTriggerBit;
        }
        state.left_stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        state.left_stick_y = NegateStickAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
        state.right_stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
        state.right_stick_y = NegateStickAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    }

    std::array<float, 3> accelerometer{};
    std::array<float, 3> gyroscope{};
    std::uint64_t accelerometer_stamp = 0;
    std::uint64_t gyroscope_stamp = 0;
    const bool accelerometer_read = ReadSensor(controller, SDL_SENSOR_ACCEL, features, accelerometer, accelerometer_stamp);
    const bool gyroscope_read = ReadSensor(controller, SDL_SENSOR_GYRO, features, gyroscope, gyroscope_stamp);
    state.motion = ConvertSdlMotion(accelerometer, accelerometer_read, gyroscope, gyroscope_read);
    // The stamps are set after the conversion because its result replaces the whole motion; a
    // sensor that gave nothing has stamp 0.
    state.motion.accelerometer_timestamp = accelerometer_stamp;
    state.motion.gyroscope_timestamp = gyroscope_stamp;

    // With one touchpad only index 0 passes.
    if (!read_buttons || touchpad < 0 || touchpad >= features.TouchpadCount(controller)) return;
    const int fingers = features.TouchpadFingerCount(controller, touchpad);
    for (int finger = 0; finger < fingers; ++finger) {
        std::uint8_t down = 0;
        float x = 0.0f;
        float y = 0.0f;
        float pressure = 0.0f;
        if (features.TouchpadFinger(controller, touchpad, finger, &down, &x, &y, &pressure) != 0 || down == 0) continue;
        const NormalizedTouch touch{x, y, true};
        // The first finger that is down and maps to a valid point wins; if none does, the touch
        // stays cleared.
        if (MapNormalizedTouch(touch).valid) {
            state.touchpad = touch;
            return;
        }
    }
}

}  // namespace Quarrow::Input
