#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerLEDMapping.h"
#include "vorn/utils/Color.h"

namespace Vorn {

// The light of a controller: its mappings keyed by identifier, the identifiers kept in
// ".Controllers.Port<n>.LEDMappingIds". Main thread only.
class ControllerLED {
public:
    explicit ControllerLED(uint8_t portIndex);
    ~ControllerLED();

    void SetLEDColor(Color_RGB8 color);
    // Replaces a mapping with the same identifier; saves nothing.
    void AddLEDMapping(std::shared_ptr<ControllerLEDMapping> mapping);
    void ClearLEDMapping(std::string id);
    // Keeps the mapping's record.
    void ClearLEDMappingId(std::string id);
    std::unordered_map<std::string, std::shared_ptr<ControllerLEDMapping>> GetAllLEDMappings();
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    void LoadLEDMappingFromConfig(std::string id);
    void ReloadAllMappingsFromConfig();
    void SaveLEDMappingIdsToConfig();
    bool AddLEDMappingFromRawPress();

private:
    uint8_t mPortIndex;
    std::unordered_map<std::string, std::shared_ptr<ControllerLEDMapping>> mLEDMappings;
};

}  // namespace Vorn
