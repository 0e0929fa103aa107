#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/RawPressCapture.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"

namespace Vorn {

// One pad button of a controller: the mappings that press it, keyed by identifier, with their
// identifiers kept in ".Controllers.Port<n>.Buttons.<name>ButtonMappingIds". Main thread only.
class ControllerButton {
public:
    ControllerButton(uint8_t portIndex, uint32_t bitmask);
    ~ControllerButton();

    // ORs in the bit of every held mapping; never clears a bit.
    void UpdatePad(uint32_t& padButtons);
    std::string GetConfigNameFromBitmask(uint32_t bitmask);

    // Files the mapping under its identifier, replacing one with the same identifier; saves nothing.
    void AddButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping);
    // Erases the mapping's record, drops it and saves the identifiers.
    void ClearButtonMapping(std::string id);
    void ClearButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping);
    // Drops the entry, keeps its record, saves the identifiers.
    void ClearButtonMappingId(std::string id);
    std::shared_ptr<ControllerButtonMapping> GetButtonMappingById(std::string id);
    std::unordered_map<std::string, std::shared_ptr<ControllerButtonMapping>> GetAllButtonMappings();
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    // Adds the default mappings of a keyboard or SDL controller, then saves every record and the
    // identifiers.
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    void ClearAllButtonMappings();
    void ClearAllButtonMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);

    void LoadButtonMappingFromConfig(std::string id);
    void ReloadAllMappingsFromConfig();
    void SaveButtonMappingIdsToConfig();

    // Called once per frame by a binding interface until it answers true: binds, onto the given
    // bitmask, the key pressed since the capture began, else a mouse button or wheel motion over
    // the binding popup, else an SDL controller input. A non-empty id names the mapping replaced.
    bool AddOrEditButtonMappingFromRawPress(uint32_t bitmask, std::string id);

    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);

private:
    std::string IdsKey();

    uint8_t mPortIndex;
    uint32_t mBitmask;
    std::unordered_map<std::string, std::shared_ptr<ControllerButtonMapping>> mButtonMappings;
    RawPressCapture mRawPress;
};

}  // namespace Vorn
