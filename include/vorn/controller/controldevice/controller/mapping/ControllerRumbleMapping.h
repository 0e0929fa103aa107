#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerMapping.h"

namespace Vorn {

// Drives the rumble motors of one port's controllers. Intensities are percentages 0..100; the
// setters clamp to 100, the most the record reader accepts. Held only as the concrete class's
// shared pointer, so the destructor is protected and not virtual.
class ControllerRumbleMapping : public ControllerMapping {
public:
    ControllerRumbleMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                            uint8_t lowFrequencyIntensityPercentage, uint8_t highFrequencyIntensityPercentage);

    virtual void StartRumble() = 0;
    virtual void StopRumble() = 0;
    // Store only: nothing is sent and nothing saved.
    virtual void SetLowFrequencyIntensity(uint8_t intensityPercentage);
    virtual void SetHighFrequencyIntensity(uint8_t intensityPercentage);
    virtual std::string GetRumbleMappingId() = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;

    void ResetLowFrequencyIntensityToDefault();
    void ResetHighFrequencyIntensityToDefault();
    uint8_t GetLowFrequencyIntensityPercentage();
    uint8_t GetHighFrequencyIntensityPercentage();
    bool LowFrequencyIntensityIsDefault();
    bool HighFrequencyIntensityIsDefault();
    void SetPortIndex(uint8_t portIndex);

protected:
    ~ControllerRumbleMapping() = default;

    uint8_t mPortIndex;
    uint8_t mLowFrequencyIntensityPercentage;
    uint8_t mHighFrequencyIntensityPercentage;
};

}  // namespace Vorn
