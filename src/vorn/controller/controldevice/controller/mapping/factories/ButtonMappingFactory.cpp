/*
 * Builds button mappings for a port from a saved record, from the default tables, or from the
 * input that is active at the moment of the call. A saved record names its class, and that name
 * decides which fields are read and which mapping is made; a known class with unusable values goes
 * to ClearInvalidRecord and yields null. Defaults come back as a list, since one bitmask can have
 * several bindings, while the live searches give one mapping or null. No method here calls
 * SaveToConfig on a product, so storing it is up to the caller.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"

#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/RawInputSearch.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"

namespace Vorn {

namespace Records = MappingRecords;
using MappingServices::GetRecordInteger;

// The id is the record name without its prefix, the same text that GetButtonMappingId gives for a
// keyboard key, so a record written by SaveToConfig is found again. Null covers both a refused
// record and a class not handled here; the caller can't tell them apart.
std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromConfig(uint8_t portIndex,
                                                                                             std::string id) {
    const std::string key = Records::kButtonPrefix + id;
    const std::string className = MappingServices::GetRecordString(key, Records::kButtonClassField, "");
    // Zero stands for a missing bitmask, and each branch below refuses it, since a mapping without
    // bits could press nothing. The cast undoes the signed form used for saving: bit 31 is stored
    // as -2147483648 and reads back as 0x80000000.
    const auto bitmask = static_cast<uint32_t>(GetRecordInteger(key, Records::kBitmaskField, 0));

    if (className == Records::kSDLButtonToButtonMapping) {
        // Button 0 is a real SDL button, so a missing field has to read as -1 rather than 0.
        const int32_t button = GetRecordInteger(key, Records::kSDLControllerButtonField, -1);
        if (bitmask != 0 && button != -1) return std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, button);
        Records::ClearInvalidRecord(key, {Records::kButtonClassField, Records::kBitmaskField,
                                          Records::kSDLControllerButtonField});
        return nullptr;
    }
    if (className == Records::kSDLAxisDirectionToButtonMapping) {
        const int32_t axis = GetRecordInteger(key, Records::kSDLControllerAxisField, -1);
        // Only -1 and 1 name a side of the axis, so the default of 0 makes a missing direction
        // fail the test below. Axis 4 with direction 1 is accepted; axis 4 with no direction is
        // not.
        const int32_t axisDirection = GetRecordInteger(key, Records::kAxisDirectionField, 0);
        if (bitmask != 0 && axis != -1 && (axisDirection == -1 || axisDirection == 1)) {
            return std::make_shared<SDLAxisDirectionToButtonMapping>(portIndex, bitmask, axis, axisDirection);
        }
        Records::ClearInvalidRecord(key, {Records::kButtonClassField, Records::kBitmaskField,
                                          Records::kSDLControllerAxisField, Records::kAxisDirectionField});
        return nullptr;
    }
    if (className == Records::kKeyboardKeyToButtonMapping) {
        // The scancode takes no part in the test: a missing one reads as 0 and is passed on, so
        // the bitmask alone decides whether the record is used. The mouse button and wheel
        // branches work the same way.
        const int32_t scancode = GetRecordInteger(key, Records::kKeyboardScancodeField, 0);
        if (bitmask != 0) {
            return std::make_shared<KeyboardKeyToButtonMapping>(portIndex, bitmask, static_cast<KbScancode>(scancode));
        }
        Records::ClearInvalidRecord(key, {Records::kButtonClassField, Records::kBitmaskField,
                                          Records::kKeyboardScancodeField});
        return nullptr;
    }
    if (className == Records::kMouseButtonToButtonMapping) {
        const int32_t button = GetRecordInteger(key, Records::kMouseButtonField, 0);
        if (bitmask != 0) {
            return std::make_shared<MouseButtonToButtonMapping>(portIndex, bitmask, static_cast<MouseBtn>(button));
        }
        Records::ClearInvalidRecord(key, {Records::kButtonClassField, Records::kBitmaskField,
                                          Records::kMouseButtonField});
        return nullptr;
    }
    if (className == Records::kMouseWheelToButtonMapping) {
        const int32_t wheelDirection = GetRecordInteger(key, Records::kWheelDirectionField, 0);
        if (bitmask != 0) {
            return std::make_shared<MouseWheelToButtonMapping>(portIndex, bitmask,
                                                               static_cast<WheelDirection>(wheelDirection));
        }
        Records::ClearInvalidRecord(key, {Records::kButtonClassField, Records::kBitmaskField,
                                          Records::kWheelDirectionField});
        return nullptr;
    }
    // An unknown class, or no record at all: nothing to make, and nothing of ours to remove.
    return nullptr;
}

std::vector<std::shared_ptr<ControllerButtonMapping>>
ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(uint8_t portIndex, uint32_t bitmask) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> mappings;
    const auto tables = MappingServices::DefaultMappings();
    if (!tables) return mappings;
    // Held in a local so that find and end refer to the same map and the iterator stays valid
    // through the loop.
    const auto table = tables->GetDefaultKeyboardKeyToButtonMappings();
    const auto found = table.find(bitmask);
    if (found == table.end()) return mappings;
    for (const KbScancode scancode : found->second) {
        mappings.push_back(std::make_shared<KeyboardKeyToButtonMapping>(portIndex, bitmask, scancode));
    }
    return mappings;
}

// Joins two tables under one bitmask, buttons first and then axis directions, so a bitmask with
// one button and two axis entries gives three mappings in that order. A bitmask found in neither
// table, or absent tables, gives an empty list.
std::vector<std::shared_ptr<ControllerButtonMapping>>
ButtonMappingFactory::CreateDefaultSDLButtonMappings(uint8_t portIndex, uint32_t bitmask) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> mappings;
    const auto tables = MappingServices::DefaultMappings();
    if (!tables) return mappings;
    const auto buttons = tables->GetDefaultSDLButtonToButtonMappings();
    if (const auto found = buttons.find(bitmask); found != buttons.end()) {
        for (const SDL_GameControllerButton button : found->second) {
            mappings.push_back(
                std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, static_cast<int32_t>(button)));
        }
    }
    const auto axes = tables->GetDefaultSDLAxisDirectionToButtonMappings();
    if (const auto found = axes.find(bitmask); found != axes.end()) {
        for (const auto& [axis, axisDirection] : found->second) {
            mappings.push_back(std::make_shared<SDLAxisDirectionToButtonMapping>(
                portIndex, bitmask, static_cast<int32_t>(axis), axisDirection));
        }
    }
    return mappings;
}

std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromSDLInput(uint8_t portIndex,
                                                                                               uint32_t bitmask) {
    const auto input = RawInputSearch::FindSDLInput(portIndex);
    if (!input) return nullptr;
    // The index is a button or an axis number depending on isButton, so the kind has to be settled
    // before the index is used.
    if (input->isButton) return std::make_shared<SDLButtonToButtonMapping>(portIndex, bitmask, input->index);
    return std::make_shared<SDLAxisDirectionToButtonMapping>(portIndex, bitmask, input->index, input->axisDirection);
}

std::shared_ptr<ControllerButtonMapping> ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(uint8_t portIndex,
                                                                                                      uint32_t bitmask) {
    // The wheel is read once, at the moment of the call, so a caller waiting for the user has to
    // call again until a direction appears.
    const auto direction = RawInputSearch::FindWheelDirection();
    if (!direction) return nullptr;
    return std::make_shared<MouseWheelToButtonMapping>(portIndex, bitmask, *direction);
}

}  // namespace Vorn
