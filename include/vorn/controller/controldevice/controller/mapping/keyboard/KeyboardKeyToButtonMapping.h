/*
 * Joins the key state kept by the keyboard half to the button half, which is handed the pad's
 * button mask.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAnyMapping.h"

namespace Vorn {

// A keyboard key that presses a pad button while held.
class KeyboardKeyToButtonMapping : public KeyboardKeyToAnyMapping, public ControllerButtonMapping {
public:
    KeyboardKeyToButtonMapping(uint8_t portIndex, uint32_t bitmask, KbScancode scancode);

    // The mask comes by reference, so the state left by ProcessKeyboardEvent can act on the
    // caller's own buttons without a return value.
    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override;
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
