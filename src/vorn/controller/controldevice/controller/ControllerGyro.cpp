/*
 * Holds at most one gyro mapping for a port and passes pad updates to it. The config stores the
 * mapping's id under a key per port and the mapping saves its own record, so a lasting change
 * needs both; SetGyroMapping() alone touches memory only.
 */
#include "vorn/controller/controldevice/controller/ControllerGyro.h"

#include <string>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace {

std::string IdKey(uint8_t portIndex) {
    return StringHelper::Sprintf(".Controllers.Port%d.Gyro.GyroMappingId", portIndex + 1);
}

}  // namespace

ControllerGyro::ControllerGyro(uint8_t portIndex) : mPortIndex(portIndex) {}

ControllerGyro::~ControllerGyro() = default;

std::shared_ptr<ControllerGyroMapping> ControllerGyro::GetGyroMapping() { return mGyroMapping; }

void ControllerGyro::SetGyroMapping(std::shared_ptr<ControllerGyroMapping> mapping) {
    mGyroMapping = std::move(mapping);
}

// Without a mapping, x and y keep the values the caller passed in.
void ControllerGyro::UpdatePad(float& x, float& y) {
    if (mGyroMapping) mGyroMapping->UpdatePad(x, y);
}

void ControllerGyro::SaveGyroMappingIdToConfig() {
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    const std::string key = IdKey(mPortIndex);
    if (mGyroMapping) {
        variables->SetString(key.c_str(), mGyroMapping->GetGyroMappingId().c_str());
    } else {
        // Clearing the key makes the next reload find an empty id and end with no mapping.
        variables->ClearVariable(key.c_str());
    }
    variables->Save();
}

void ControllerGyro::ClearGyroMapping() {
    if (!mGyroMapping) return;
    mGyroMapping->EraseFromConfig();
    // The reset comes before the save, which then takes the branch that clears the key.
    mGyroMapping.reset();
    SaveGyroMappingIdToConfig();
}

void ControllerGyro::ReloadGyroMappingFromConfig() {
    const auto variables = MappingServices::Variables();
    const std::string id = variables ? variables->GetString(IdKey(mPortIndex).c_str(), "") : "";
    if (id.empty()) {
        mGyroMapping.reset();
        return;
    }
    // A null result also passes through the save below, so an id that cannot be loaded is removed
    // from the config.
    mGyroMapping = GyroMappingFactory::CreateGyroMappingFromConfig(mPortIndex, id);
    if (mGyroMapping) mGyroMapping->SaveToConfig();
    SaveGyroMappingIdToConfig();
}

bool ControllerGyro::SetGyroMappingFromRawPress() {
    auto mapping = GyroMappingFactory::CreateGyroMappingFromSDLInput(mPortIndex);
    // On failure the current mapping stays in place.
    if (!mapping) return false;
    mGyroMapping = std::move(mapping);
    mGyroMapping->SaveToConfig();
    SaveGyroMappingIdToConfig();
    MappingServices::MarkPortConfigured(mPortIndex);
    return true;
}

bool ControllerGyro::HasMappingForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    return mGyroMapping && mGyroMapping->GetPhysicalDeviceType() == physicalDeviceType;
}

}  // namespace Vorn
