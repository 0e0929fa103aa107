/*
 * Joins the keyboard half, which remembers from key events whether the key is held, to the stick
 * half, which is asked for a value.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

namespace Vorn {

// A keyboard key that pushes a stick fully one way while held.
class KeyboardKeyToAxisDirectionMapping : public KeyboardKeyToAnyMapping, public ControllerAxisDirectionMapping {
public:
    // ControllerInputMapping is a virtual base of the keyboard half, so the constructor of the
    // complete object initialises it, not KeyboardKeyToAnyMapping's.
    KeyboardKeyToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                      KbScancode scancode);

    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
