#pragma once

#include <cstdint>
#include <memory>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerGyroMapping.h"

namespace Vorn {

// The gyro of a controller: at most one mapping, its identifier kept in
// ".Controllers.Port<n>.Gyro.GyroMappingId". Main thread only.
class ControllerGyro {
public:
    explicit ControllerGyro(uint8_t portIndex);
    ~ControllerGyro();

    std::shared_ptr<ControllerGyroMapping> GetGyroMapping();
    // Saves nothing.
    void SetGyroMapping(std::shared_ptr<ControllerGyroMapping> mapping);
    // Without a mapping both values stay as they were.
    void UpdatePad(float& x, float& y);
    void SaveGyroMappingIdToConfig();
    // Erases the mapping's record and the identifier; without a mapping nothing is saved.
    void ClearGyroMapping();
    void ReloadGyroMappingFromConfig();
    bool SetGyroMappingFromRawPress();
    bool HasMappingForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

private:
    uint8_t mPortIndex;
    std::shared_ptr<ControllerGyroMapping> mGyroMapping;
};

}  // namespace Vorn
