/*
 * Sends one color to the LED mappings of a port and keeps those mappings in a map keyed by id.
 * Each mapping saves and erases its own config record, while this class stores the list of ids
 * from which a reload rebuilds the map, so a lasting change involves both.
 */
#include "vorn/controller/controldevice/controller/ControllerLED.h"

#include <vector>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/MappingIdList.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace {

std::string LedIdsKey(uint8_t portIndex) {
    return StringHelper::Sprintf(".Controllers.Port%d.LEDMappingIds", portIndex + 1);
}

}  // namespace

ControllerLED::ControllerLED(uint8_t portIndex) : mPortIndex(portIndex) {}

ControllerLED::~ControllerLED() = default;

void ControllerLED::SetLEDColor(Color_RGB8 color) {
    for (const auto& [id, mapping] : mLEDMappings) mapping->SetLEDColor(color);
}

// Replaces a mapping with the same id and changes memory only; AddLEDMappingFromRawPress() does
// its saving after this call.
void ControllerLED::AddLEDMapping(std::shared_ptr<ControllerLEDMapping> mapping) {
    const std::string id = mapping->GetLEDMappingId();
    mLEDMappings[id] = std::move(mapping);
}

void ControllerLED::ClearLEDMapping(std::string id) {
    const auto found = mLEDMappings.find(id);
    if (found != mLEDMappings.end()) {
        // Erased from the config first, because removing the entry may destroy the mapping.
        found->second->EraseFromConfig();
        mLEDMappings.erase(found);
    }
    SaveLEDMappingIdsToConfig();
}

// Leaves the mapping's own record alone and updates just the map and the id list.
void ControllerLED::ClearLEDMappingId(std::string id) {
    mLEDMappings.erase(id);
    SaveLEDMappingIdsToConfig();
}

// The returned map is a copy, but its pointers lead to the same mapping objects.
std::unordered_map<std::string, std::shared_ptr<ControllerLEDMapping>> ControllerLED::GetAllLEDMappings() {
    return mLEDMappings;
}

bool ControllerLED::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [id, mapping] : mLEDMappings) {
        if (mapping->GetPhysicalDeviceType() == physicalDeviceType) return true;
    }
    return false;
}

void ControllerLED::ClearAllMappings() {
    for (const auto& [id, mapping] : mLEDMappings) mapping->EraseFromConfig();
    mLEDMappings.clear();
    SaveLEDMappingIdsToConfig();
}

void ControllerLED::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::string> cleared;
    for (const auto& [id, mapping] : mLEDMappings) {
        if (mapping->GetPhysicalDeviceType() != physicalDeviceType) continue;
        mapping->EraseFromConfig();
        cleared.push_back(id);
    }
    // Done after the loop above, as erasing inside it would invalidate the iterator in use.
    for (const auto& id : cleared) mLEDMappings.erase(id);
    SaveLEDMappingIdsToConfig();
}

void ControllerLED::LoadLEDMappingFromConfig(std::string id) {
    // When the factory returns null the id is left out of the map, but the stored list is not
    // changed here.
    if (auto mapping = LEDMappingFactory::CreateLEDMappingFromConfig(mPortIndex, id)) AddLEDMapping(mapping);
}

void ControllerLED::ReloadAllMappingsFromConfig() {
    mLEDMappings.clear();
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    const std::string ids = variables->GetString(LedIdsKey(mPortIndex).c_str(), "");
    for (const auto& id : MappingIdList::Split(ids)) LoadLEDMappingFromConfig(id);
}

void ControllerLED::SaveLEDMappingIdsToConfig() {
    const auto variables = MappingServices::Variables();
    // Without variables a change lives in memory only.
    if (!variables) return;
    MappingIdList::Store(*variables, LedIdsKey(mPortIndex), MappingIdList::Join(mLEDMappings));
    variables->Save();
}

bool ControllerLED::AddLEDMappingFromRawPress() {
    auto mapping = LEDMappingFactory::CreateLEDMappingFromSDLInput(mPortIndex);
    if (!mapping) return false;
    AddLEDMapping(mapping);
    mapping->SaveToConfig();
    // Written after the add, since the list is built from what the map holds now.
    SaveLEDMappingIdsToConfig();
    MappingServices::MarkPortConfigured(mPortIndex);
    return true;
}

}  // namespace Vorn
