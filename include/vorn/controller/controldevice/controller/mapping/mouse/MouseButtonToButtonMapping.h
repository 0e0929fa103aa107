/*
 * Joins the held state kept by the mouse half to the button half, which is handed the pad's button
 * mask.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

namespace Vorn {

// A mouse button that presses a pad button while held.
class MouseButtonToButtonMapping : public MouseButtonToAnyMapping, public ControllerButtonMapping {
public:
    // The bitmask names the pad's side and the button the mouse's side; a stored button may lie
    // outside the name table.
    MouseButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, MouseBtn button);

    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override;
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
