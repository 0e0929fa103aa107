/*
 * Starts and stops the rumble mappings of a port together and keeps them in a map keyed by id.
 * Since StopRumble() reaches only what is in the map, a mapping is stopped before it leaves,
 * whether it is cleared, replaced or dropped by a reload. Each mapping saves and erases its own
 * config record, while this class stores the id list that a reload reads.
 */
#include "vorn/controller/controldevice/controller/ControllerRumble.h"

#include <vector>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/MappingIdList.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace {

std::string RumbleIdsKey(uint8_t portIndex) {
    return StringHelper::Sprintf(".Controllers.Port%d.RumbleMappingIds", portIndex + 1);
}

}  // namespace

ControllerRumble::ControllerRumble(uint8_t portIndex) : mPortIndex(portIndex) {}

// Duration 0 runs the motors until the next call: a rumble left on would outlive the controller.
ControllerRumble::~ControllerRumble() { StopRumble(); }

void ControllerRumble::StartRumble() {
    for (const auto& [id, mapping] : mRumbleMappings) mapping->StartRumble();
}

void ControllerRumble::StopRumble() {
    for (const auto& [id, mapping] : mRumbleMappings) mapping->StopRumble();
}

void ControllerRumble::AddRumbleMapping(std::shared_ptr<ControllerRumbleMapping> mapping) {
    const std::string id = mapping->GetRumbleMappingId();
    // For a new id operator[] puts a null pointer in the slot, hence the null test. A mapping that
    // gets replaced is stopped, while adding the same object again leaves it running.
    auto& slot = mRumbleMappings[id];
    if (slot && slot != mapping) slot->StopRumble();
    slot = std::move(mapping);
}

void ControllerRumble::ClearRumbleMapping(std::string id) {
    const auto found = mRumbleMappings.find(id);
    if (found != mRumbleMappings.end()) {
        // Stop, erase the record, then drop the entry: the last step may destroy the mapping.
        found->second->StopRumble();
        found->second->EraseFromConfig();
        mRumbleMappings.erase(found);
    }
    SaveRumbleMappingIdsToConfig();
}

// Keeps the mapping's own record in the config, but still has to stop its motors before letting go
// of it.
void ControllerRumble::ClearRumbleMappingId(std::string id) {
    const auto found = mRumbleMappings.find(id);
    if (found != mRumbleMappings.end()) {
        found->second->StopRumble();
        mRumbleMappings.erase(found);
    }
    SaveRumbleMappingIdsToConfig();
}

std::unordered_map<std::string, std::shared_ptr<ControllerRumbleMapping>> ControllerRumble::GetAllRumbleMappings() {
    return mRumbleMappings;
}

bool ControllerRumble::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [id, mapping] : mRumbleMappings) {
        if (mapping->GetPhysicalDeviceType() == physicalDeviceType) return true;
    }
    return false;
}

void ControllerRumble::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    // The device type goes straight to the factory, which decides what defaults it yields;
    // mappings already present stay unless a default has the same id.
    for (auto& mapping : RumbleMappingFactory::CreateDefaultSDLRumbleMappings(physicalDeviceType, mPortIndex)) {
        AddRumbleMapping(mapping);
    }
    for (const auto& [id, mapping] : mRumbleMappings) mapping->SaveToConfig();
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::ClearAllMappings() {
    for (const auto& [id, mapping] : mRumbleMappings) {
        mapping->StopRumble();
        mapping->EraseFromConfig();
    }
    mRumbleMappings.clear();
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::string> cleared;
    for (const auto& [id, mapping] : mRumbleMappings) {
        if (mapping->GetPhysicalDeviceType() != physicalDeviceType) continue;
        mapping->StopRumble();
        mapping->EraseFromConfig();
        cleared.push_back(id);
    }
    // Entries are removed only now because erasing them in the loop above would invalidate its
    // iterator.
    for (const auto& id : cleared) mRumbleMappings.erase(id);
    SaveRumbleMappingIdsToConfig();
}

void ControllerRumble::LoadRumbleMappingFromConfig(std::string id) {
    if (auto mapping = RumbleMappingFactory::CreateRumbleMappingFromConfig(mPortIndex, id)) AddRumbleMapping(mapping);
}

void ControllerRumble::ReloadAllMappingsFromConfig() {
    // Has to precede clear(), and runs even if there are no variables to load from, as the map is
    // emptied in that case too.
    StopRumble();
    mRumbleMappings.clear();
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    const std::string ids = variables->GetString(RumbleIdsKey(mPortIndex).c_str(), "");
    for (const auto& id : MappingIdList::Split(ids)) LoadRumbleMappingFromConfig(id);
}

void ControllerRumble::SaveRumbleMappingIdsToConfig() {
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    MappingIdList::Store(*variables, RumbleIdsKey(mPortIndex), MappingIdList::Join(mRumbleMappings));
    variables->Save();
}

bool ControllerRumble::AddRumbleMappingFromRawPress() {
    auto mapping = RumbleMappingFactory::CreateRumbleMappingFromSDLInput(mPortIndex);
    // A failed detection returns before the map or the id list changes.
    if (!mapping) return false;
    AddRumbleMapping(mapping);
    mapping->SaveToConfig();
    SaveRumbleMappingIdsToConfig();
    MappingServices::MarkPortConfigured(mPortIndex);
    return true;
}

}  // namespace Vorn
