/*
 * Converts a gamepad's gyroscope readings into two pad values. A helper finds the first gamepad on
 * the port that has the sensor, and both the regular update and the recalibration read through it.
 * Recalibration stores the current reading as the resting point, which later updates subtract
 * before applying the sensitivity.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"

#include <array>

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

namespace {

// The port's first controller with a gyroscope, its sensor enabled and read; false when none.
bool ReadFirstGyro(uint8_t portIndex, std::array<float, 3>& values) {
    const auto& features = MappingServices::ControllerFeatures();
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(portIndex)) {
        if (!features.HasSensor(controller, SDL_SENSOR_GYRO)) continue;
        // The sensor must be on before it can deliver data, and enabling it at each read also
        // covers a gamepad connected later.
        features.SetSensorEnabled(controller, SDL_SENSOR_GYRO, true);
        std::uint64_t timestamp = 0;
        // Clears values from an earlier use, so a read that writes nothing leaves zeros.
        values = {};
        features.SensorData(controller, SDL_SENSOR_GYRO, &timestamp, values.data(), static_cast<int>(values.size()));
        return true;
    }
    return false;
}

}  // namespace

SDLGyroMapping::SDLGyroMapping(uint8_t portIndex, float sensitivity, float neutralPitch, float neutralYaw,
                               float neutralRoll)
    : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
      ControllerGyroMapping(PhysicalDeviceType::SDLGamepad, portIndex, sensitivity), mNeutralPitch(neutralPitch),
      mNeutralYaw(neutralYaw), mNeutralRoll(neutralRoll) {}

// Overwrites both outputs rather than adding to them. A first reading of 0.6 with a neutral pitch
// of 0.1 and a sensitivity of 2 gives x = 1.
void SDLGyroMapping::UpdatePad(float& x, float& y) {
    std::array<float, 3> values{};
    // The block is tested first, so the sensor is neither enabled nor read while input is blocked.
    if (MappingServices::GamepadBlocked() || !ReadFirstGyro(mPortIndex, values)) {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = (values[0] - mNeutralPitch) * mSensitivity;
    y = (values[1] - mNeutralYaw) * mSensitivity;
}

// Hold the gamepad still during the call, as a single reading becomes the new zero. The change
// stays in memory until SaveToConfig runs.
void SDLGyroMapping::Recalibrate() {
    // Without a gyroscope the resting values become 0.
    std::array<float, 3> values{};
    ReadFirstGyro(mPortIndex, values);
    mNeutralPitch = values[0];
    mNeutralYaw = values[1];
    mNeutralRoll = values[2];
}

// The port is the sole variable part, so a port has one gyro record and a later save overwrites
// it. Sensitivity and neutral values can change without losing the key.
std::string SDLGyroMapping::GetGyroMappingId() { return StringHelper::Sprintf(Records::kSDLGyroId, mPortIndex); }

std::string SDLGyroMapping::GetPhysicalDeviceName() { return "SDL Gamepad"; }

void SDLGyroMapping::SaveToConfig() {
    const std::string key = Records::kGyroPrefix + GetGyroMappingId();
    MappingServices::SetRecordString(key, Records::kGyroClassField, Records::kSDLGyroMapping);
    MappingServices::SetRecordFloat(key, Records::kSensitivityField, mSensitivity);
    MappingServices::SetRecordFloat(key, Records::kNeutralPitchField, mNeutralPitch);
    MappingServices::SetRecordFloat(key, Records::kNeutralYawField, mNeutralYaw);
    MappingServices::SetRecordFloat(key, Records::kNeutralRollField, mNeutralRoll);
    MappingServices::SaveVariables();
}

void SDLGyroMapping::EraseFromConfig() {
    const std::string key = Records::kGyroPrefix + GetGyroMappingId();
    // These are the five fields that SaveToConfig writes.
    for (const char* field : {Records::kGyroClassField, Records::kSensitivityField, Records::kNeutralPitchField,
                              Records::kNeutralYawField, Records::kNeutralRollField}) {
        MappingServices::ClearRecordField(key, field);
    }
    MappingServices::SaveVariables();
}

}  // namespace Vorn
