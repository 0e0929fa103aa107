#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

// Turns a controller's gyroscope into the pad's two rotation rates for one port.
class ControllerGyroMapping : virtual public ControllerInputMapping {
public:
    // The percentage is the factor x 100, truncated.
    ControllerGyroMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex, float sensitivity);
    virtual ~ControllerGyroMapping();

    // Writes both rates.
    virtual void UpdatePad(float& x, float& y) = 0;
    virtual void SaveToConfig() = 0;
    virtual void EraseFromConfig() = 0;
    // Takes the current reading as the resting one; saves nothing.
    virtual void Recalibrate() = 0;
    virtual std::string GetGyroMappingId() = 0;

    // Clamped to 100, the most the record reader accepts; saves.
    void SetSensitivity(uint8_t sensitivityPercentage);
    uint8_t GetSensitivityPercent();
    float GetSensitivity();
    void ResetSensitivityToDefault();
    bool SensitivityIsDefault();
    void SetPortIndex(uint8_t portIndex);

protected:
    uint8_t mPortIndex;
    uint8_t mSensitivityPercent;
    float mSensitivity;
};

}  // namespace Vorn
