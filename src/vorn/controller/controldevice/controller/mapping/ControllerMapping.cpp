/*
 * Implements the common bases of the mappings: a device type at the root, an input layer above it,
 * and on top of that the button and axis direction mappings with their port and target. The
 * constructors pass the device type down the chain and keep the rest in their own class. Names and
 * mapping types get neutral answers at this level.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerMapping.h"

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerInputMapping.h"

namespace Vorn {

ControllerMapping::ControllerMapping(PhysicalDeviceType physicalDeviceType) : mPhysicalDeviceType(physicalDeviceType) {}

PhysicalDeviceType ControllerMapping::GetPhysicalDeviceType() { return mPhysicalDeviceType; }

// A fixed text that doesn't depend on the stored device type.
std::string ControllerMapping::GetPhysicalDeviceName() { return "Unknown"; }

ControllerInputMapping::ControllerInputMapping(PhysicalDeviceType physicalDeviceType)
    : ControllerMapping(physicalDeviceType) {}

std::string ControllerInputMapping::GetPhysicalInputName() { return "Unknown"; }

// The bitmask is set here and has no setter in this file, while the port can change later.
ControllerButtonMapping::ControllerButtonMapping(PhysicalDeviceType physicalDeviceType, uint8_t portIndex,
                                                 uint32_t bitmask)
    : ControllerInputMapping(physicalDeviceType), mPortIndex(portIndex), mBitmask(bitmask) {}

ControllerButtonMapping::~ControllerButtonMapping() = default;

MappingType ControllerButtonMapping::GetMappingType() { return MappingType::Unknown; }

uint32_t ControllerButtonMapping::GetBitmask() { return mBitmask; }

// Changes the stored index only; nothing is written to the configuration.
void ControllerButtonMapping::SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

ControllerAxisDirectionMapping::ControllerAxisDirectionMapping(PhysicalDeviceType physicalDeviceType,
                                                               uint8_t portIndex, StickIndex stickIndex,
                                                               Direction direction)
    : ControllerInputMapping(physicalDeviceType), mPortIndex(portIndex), mStickIndex(stickIndex),
      mDirection(direction) {}

ControllerAxisDirectionMapping::~ControllerAxisDirectionMapping() = default;

MappingType ControllerAxisDirectionMapping::GetMappingType() { return MappingType::Unknown; }

// The stick and the direction together name the target; both are fixed at construction here.
Direction ControllerAxisDirectionMapping::GetDirection() { return mDirection; }

void ControllerAxisDirectionMapping::SetPortIndex(uint8_t portIndex) { mPortIndex = portIndex; }

}  // namespace Vorn
