#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vorn {

// Rumble on every SDL game controller of the port, at SDL's 0..65535 scale.
class SDLRumbleMapping final : public ControllerRumbleMapping {
public:
    SDLRumbleMapping(uint8_t portIndex, uint8_t lowFrequencyIntensityPercentage,
                     uint8_t highFrequencyIntensityPercentage);

    std::string GetPhysicalDeviceName() override;
    // Runs the motors with no time limit, until the next rumble call.
    void StartRumble() override;
    void StopRumble() override;
    void SetLowFrequencyIntensity(uint8_t intensityPercentage) override;
    void SetHighFrequencyIntensity(uint8_t intensityPercentage) override;
    std::string GetRumbleMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;

    uint16_t GetLowFrequencyMotorIntensity() const { return mLowFrequencyMotorIntensity; }
    uint16_t GetHighFrequencyMotorIntensity() const { return mHighFrequencyMotorIntensity; }

private:
    uint16_t mLowFrequencyMotorIntensity;
    uint16_t mHighFrequencyMotorIntensity;
};

}  // namespace Vorn
