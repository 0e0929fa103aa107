/*
 * Runs the two motors of a port's SDL gamepads at configured strengths and stores those strengths
 * in the config. The base class holds percentages, which are what gets saved. This class keeps a
 * 16-bit motor value derived from each and recomputes it when its percentage is set, so starting a
 * rumble only sends ready numbers.
 */
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace Records = MappingRecords;

namespace {

// Scales 0 to 100 onto SDL's 0 to 65535 and drops the fraction: 50 gives 32767.5, sent as 32767,
// and 100 gives 65535. The input must not pass 100, since 101 would come to about 66190, more than
// uint16_t holds.
uint16_t MotorIntensity(uint8_t percentage) {
    return static_cast<uint16_t>(static_cast<float>(percentage) / 100.0f * 65535.0f);
}

void RumblePort(uint8_t portIndex, uint16_t low, uint16_t high) {
    for (const auto& [instanceId, controller] : MappingServices::PortGamepads(portIndex)) {
        // A duration of 0 sets no end time, so the motors run until another call changes them;
        // StopRumble does that with both intensities at 0.
        SDL_GameControllerRumble(controller, low, high, 0);
    }
}

}  // namespace

// The base is constructed first, so the motor values come from the percentages it stored.
SDLRumbleMapping::SDLRumbleMapping(uint8_t portIndex, uint8_t lowFrequencyIntensityPercentage,
                                   uint8_t highFrequencyIntensityPercentage)
    : ControllerRumbleMapping(PhysicalDeviceType::SDLGamepad, portIndex, lowFrequencyIntensityPercentage,
                              highFrequencyIntensityPercentage),
      mLowFrequencyMotorIntensity(MotorIntensity(mLowFrequencyIntensityPercentage)),
      mHighFrequencyMotorIntensity(MotorIntensity(mHighFrequencyIntensityPercentage)) {}

std::string SDLRumbleMapping::GetPhysicalDeviceName() { return "SDL Gamepad"; }

void SDLRumbleMapping::StartRumble() {
    RumblePort(mPortIndex, mLowFrequencyMotorIntensity, mHighFrequencyMotorIntensity);
}

void SDLRumbleMapping::StopRumble() { RumblePort(mPortIndex, 0, 0); }

void SDLRumbleMapping::SetLowFrequencyIntensity(uint8_t intensityPercentage) {
    // The base stores the percentage before it is read back, so the motor value follows the stored
    // number. The new strength reaches the gamepads at the next StartRumble.
    ControllerRumbleMapping::SetLowFrequencyIntensity(intensityPercentage);
    mLowFrequencyMotorIntensity = MotorIntensity(mLowFrequencyIntensityPercentage);
}

void SDLRumbleMapping::SetHighFrequencyIntensity(uint8_t intensityPercentage) {
    ControllerRumbleMapping::SetHighFrequencyIntensity(intensityPercentage);
    mHighFrequencyMotorIntensity = MotorIntensity(mHighFrequencyIntensityPercentage);
}

std::string SDLRumbleMapping::GetRumbleMappingId() {
    return StringHelper::Sprintf(Records::kSDLRumbleId, mPortIndex);
}

void SDLRumbleMapping::SaveToConfig() {
    const std::string key = Records::kRumblePrefix + GetRumbleMappingId();
    MappingServices::SetRecordString(key, Records::kRumbleClassField, Records::kSDLRumbleMapping);
    MappingServices::SetRecordInteger(key, Records::kLowFrequencyIntensityField, mLowFrequencyIntensityPercentage);
    MappingServices::SetRecordInteger(key, Records::kHighFrequencyIntensityField, mHighFrequencyIntensityPercentage);
    MappingServices::SaveVariables();
}

// The key is rebuilt from the port index, so this finds the record SaveToConfig wrote for the
// port, whatever the intensities are now.
void SDLRumbleMapping::EraseFromConfig() {
    const std::string key = Records::kRumblePrefix + GetRumbleMappingId();
    MappingServices::ClearRecordField(key, Records::kRumbleClassField);
    MappingServices::ClearRecordField(key, Records::kLowFrequencyIntensityField);
    MappingServices::ClearRecordField(key, Records::kHighFrequencyIntensityField);
    MappingServices::SaveVariables();
}

}  // namespace Vorn
