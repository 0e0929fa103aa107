#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace Vorn {

// The rumble of a controller: its mappings keyed by identifier, the identifiers kept in
// ".Controllers.Port<n>.RumbleMappingIds". A rumble runs until the next rumble call, so every mapping
// that leaves the component (cleared, replaced, reloaded away, or with the component) is stopped
// first. Main thread only.
class ControllerRumble {
public:
    explicit ControllerRumble(uint8_t portIndex);
    ~ControllerRumble();

    void StartRumble();
    void StopRumble();
    // Replaces a mapping with the same identifier; saves nothing.
    void AddRumbleMapping(std::shared_ptr<ControllerRumbleMapping> mapping);
    void ClearRumbleMapping(std::string id);
    // Keeps the mapping's record.
    void ClearRumbleMappingId(std::string id);
    std::unordered_map<std::string, std::shared_ptr<ControllerRumbleMapping>> GetAllRumbleMappings();
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    void LoadRumbleMappingFromConfig(std::string id);
    void ReloadAllMappingsFromConfig();
    void SaveRumbleMappingIdsToConfig();
    bool AddRumbleMappingFromRawPress();

private:
    uint8_t mPortIndex;
    std::unordered_map<std::string, std::shared_ptr<ControllerRumbleMapping>> mRumbleMappings;
};

}  // namespace Vorn
