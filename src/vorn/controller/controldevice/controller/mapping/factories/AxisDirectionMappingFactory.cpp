/*
 * Creates the mappings that drive a stick direction, from three origins: a stored record, the
 * default tables, or the input being pressed right now. A stored record names its mapping class,
 * and that name decides which fields are read and checked. A record of a known class with unusable
 * values is erased and gives null, while an unknown class gives null and stays untouched. New
 * mappings are only returned; adding them to a stick and saving them is up to the caller.
 */
#include "vorn/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"

#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerMappingRecords.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/RawInputSearch.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

namespace Vorn {

namespace Records = MappingRecords;
using MappingServices::GetRecordInteger;

// Port and stick come from the caller. The record's own stick field isn't consulted, only cleared
// along with the rest when the record is invalid.
std::shared_ptr<ControllerAxisDirectionMapping>
AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(uint8_t portIndex, StickIndex stickIndex,
                                                                  std::string id) {
    const std::string key = Records::kAxisDirectionPrefix + id;
    // A missing record reads as an empty class name, which matches none of the known ones.
    const std::string className = MappingServices::GetRecordString(key, Records::kAxisDirectionClassField, "");
    // A new mapping class has to be added here as well as in a branch below; without this entry
    // its records would be passed over.
    const bool known = className == Records::kSDLAxisDirectionToAxisDirectionMapping ||
                       className == Records::kSDLButtonToAxisDirectionMapping ||
                       className == Records::kKeyboardKeyToAxisDirectionMapping ||
                       className == Records::kMouseButtonToAxisDirectionMapping ||
                       className == Records::kMouseWheelToAxisDirectionMapping;
    // An unknown class, or no record at all: nothing to make, and nothing of ours to remove.
    if (!known) return nullptr;

    // The default of -1 makes a missing direction invalid: as unsigned it becomes 4294967295, well
    // above 3.
    const int32_t storedDirection = GetRecordInteger(key, Records::kDirectionField, -1);
    // Tested unsigned, so every negative direction is out of range too.
    const bool directionValid = static_cast<uint32_t>(storedDirection) <= 3;
    // Converted before the check has taken effect, so use it only where directionValid holds.
    const auto direction = static_cast<Direction>(storedDirection);

    if (className == Records::kSDLAxisDirectionToAxisDirectionMapping) {
        const int32_t axis = GetRecordInteger(key, Records::kSDLControllerAxisField, -1);
        // Missing reads as 0, which is neither -1 nor 1, so an axis record without a direction
        // fails the test below.
        const int32_t axisDirection = GetRecordInteger(key, Records::kAxisDirectionField, 0);
        // The stick direction and the axis direction are separate things: the first is the target
        // from 0 to 3, the second the sign of the physical axis that triggers it.
        if (directionValid && axis != -1 && (axisDirection == -1 || axisDirection == 1)) {
            return std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(portIndex, stickIndex, direction, axis,
                                                                            axisDirection);
        }
        // The list names the fields this class stores. It has to follow any change to them, since
        // a field left out would remain after the record is gone.
        Records::ClearInvalidRecord(key, {Records::kStickField, Records::kDirectionField,
                                          Records::kAxisDirectionClassField, Records::kSDLControllerAxisField,
                                          Records::kAxisDirectionField});
        return nullptr;
    }
    if (className == Records::kSDLButtonToAxisDirectionMapping) {
        // Button 0 is a real SDL button, so -1 marks the missing value.
        const int32_t button = GetRecordInteger(key, Records::kSDLControllerButtonField, -1);
        if (directionValid && button != -1) {
            return std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stickIndex, direction, button);
        }
        Records::ClearInvalidRecord(key, {Records::kStickField, Records::kDirectionField,
                                          Records::kAxisDirectionClassField, Records::kSDLControllerButtonField});
        return nullptr;
    }
    // Only the direction decides whether a keyboard record is valid; the scancode is taken as
    // stored, or as 0 when absent.
    if (className == Records::kKeyboardKeyToAxisDirectionMapping) {
        const int32_t scancode = GetRecordInteger(key, Records::kKeyboardScancodeField, 0);
        if (directionValid) {
            return std::make_shared<KeyboardKeyToAxisDirectionMapping>(portIndex, stickIndex, direction,
                                                                       static_cast<KbScancode>(scancode));
        }
        Records::ClearInvalidRecord(key, {Records::kStickField, Records::kDirectionField,
                                          Records::kAxisDirectionClassField, Records::kKeyboardScancodeField});
        return nullptr;
    }
    if (className == Records::kMouseButtonToAxisDirectionMapping) {
        // As with the keyboard, the button value isn't checked and 0 serves as its default.
        const int32_t button = GetRecordInteger(key, Records::kMouseButtonField, 0);
        if (directionValid) {
            return std::make_shared<MouseButtonToAxisDirectionMapping>(portIndex, stickIndex, direction,
                                                                       static_cast<MouseBtn>(button));
        }
        Records::ClearInvalidRecord(key, {Records::kStickField, Records::kDirectionField,
                                          Records::kAxisDirectionClassField, Records::kMouseButtonField});
        return nullptr;
    }
    // The known test leaves only the mouse wheel class at this point, so no comparison is needed.
    // A branch for a further class must come before this line.
    const int32_t wheelDirection = GetRecordInteger(key, Records::kWheelDirectionField, 0);
    if (directionValid) {
        return std::make_shared<MouseWheelToAxisDirectionMapping>(portIndex, stickIndex, direction,
                                                                  static_cast<WheelDirection>(wheelDirection));
    }
    // Reached only with a direction outside 0 to 3; the wheel direction alone can't make the
    // record invalid.
    Records::ClearInvalidRecord(key, {Records::kStickField, Records::kDirectionField,
                                      Records::kAxisDirectionClassField, Records::kWheelDirectionField});
    return nullptr;
}

// Makes one mapping for each key listed under the stick. With the general fallback table that is
// four for the left stick (WASD) and none for the right.
std::vector<std::shared_ptr<ControllerAxisDirectionMapping>>
AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(uint8_t portIndex, StickIndex stickIndex) {
    std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> mappings;
    const auto tables = MappingServices::DefaultMappings();
    if (!tables) return mappings;
    // The getter returns a fresh copy, so it is held in a local: find and end must come from the
    // same map, and the loop below reads from it.
    const auto table = tables->GetDefaultKeyboardKeyToAxisDirectionMappings();
    const auto found = table.find(stickIndex);
    // A stick without an entry is normal and gives an empty list, the same answer as when no
    // tables exist.
    if (found == table.end()) return mappings;
    for (const auto& [direction, scancode] : found->second) {
        mappings.push_back(
            std::make_shared<KeyboardKeyToAxisDirectionMapping>(portIndex, stickIndex, direction, scancode));
    }
    return mappings;
}

// Joins two tables, buttons first and axes after. A direction listed in both gets two mappings,
// since nothing here removes duplicates.
std::vector<std::shared_ptr<ControllerAxisDirectionMapping>>
AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(uint8_t portIndex, StickIndex stickIndex) {
    std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> mappings;
    const auto tables = MappingServices::DefaultMappings();
    if (!tables) return mappings;
    const auto buttons = tables->GetDefaultSDLButtonToAxisDirectionMappings();
    // A missing stick skips only this table; the axis table is still searched.
    if (const auto found = buttons.find(stickIndex); found != buttons.end()) {
        for (const auto& [direction, button] : found->second) {
            mappings.push_back(std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stickIndex, direction,
                                                                                 static_cast<int32_t>(button)));
        }
    }
    // With the general fallback bindings the button table is empty and this one has four entries
    // per stick, so each stick gets four mappings.
    const auto axes = tables->GetDefaultSDLAxisDirectionToAxisDirectionMappings();
    if (const auto found = axes.find(stickIndex); found != axes.end()) {
        for (const auto& [direction, axisAndDirection] : found->second) {
            // The pair holds the SDL axis first and its sign second: Left on the left stick
            // becomes SDL_CONTROLLER_AXIS_LEFTX with -1.
            mappings.push_back(std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(
                portIndex, stickIndex, direction, static_cast<int32_t>(axisAndDirection.first),
                axisAndDirection.second));
        }
    }
    return mappings;
}

// Binds whatever the search finds on the port's controllers at the moment of the call. Null means
// nothing was found, so a caller waiting for a press has to ask again.
std::shared_ptr<ControllerAxisDirectionMapping>
AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(uint8_t portIndex, StickIndex stickIndex,
                                                                    Direction direction) {
    const auto input = RawInputSearch::FindSDLInput(portIndex);
    if (!input) return nullptr;
    // The index is a button number or an axis number depending on this flag, and axisDirection is
    // used only for an axis.
    if (input->isButton) {
        return std::make_shared<SDLButtonToAxisDirectionMapping>(portIndex, stickIndex, direction, input->index);
    }
    return std::make_shared<SDLAxisDirectionToAxisDirectionMapping>(portIndex, stickIndex, direction, input->index,
                                                                    input->axisDirection);
}

// Works like the SDL version but takes the wheel's current direction. The port isn't part of the
// search; it only goes into the new mapping.
std::shared_ptr<ControllerAxisDirectionMapping>
AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(uint8_t portIndex, StickIndex stickIndex,
                                                                           Direction direction) {
    const auto wheelDirection = RawInputSearch::FindWheelDirection();
    // Must come before the dereference below, because without wheel movement there is no direction
    // to read.
    if (!wheelDirection) return nullptr;
    return std::make_shared<MouseWheelToAxisDirectionMapping>(portIndex, stickIndex, direction, *wheelDirection);
}

}  // namespace Vorn
