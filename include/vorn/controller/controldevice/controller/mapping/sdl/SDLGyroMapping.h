#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vorn {

// The gyroscope of the port's first SDL game controller that has one. Neutral values are SDL's
// resting reading in radians per second.
class SDLGyroMapping final : public ControllerGyroMapping {
public:
    SDLGyroMapping(uint8_t portIndex, float sensitivity, float neutralPitch, float neutralYaw, float neutralRoll);

    void UpdatePad(float& x, float& y) override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
    void Recalibrate() override;
    std::string GetGyroMappingId() override;
    std::string GetPhysicalDeviceName() override;

    float GetNeutralPitch() const { return mNeutralPitch; }
    float GetNeutralYaw() const { return mNeutralYaw; }
    float GetNeutralRoll() const { return mNeutralRoll; }

private:
    float mNeutralPitch;
    float mNeutralYaw;
    float mNeutralRoll;
};

}  // namespace Vorn
