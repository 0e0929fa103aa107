/*
 * Joins the mouse half, which remembers from button events whether its button is held, to the
 * stick half, which is asked for a value.
 */
#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAnyMapping.h"

namespace Vorn {

// A mouse button that pushes a stick fully one way while held.
class MouseButtonToAxisDirectionMapping : public MouseButtonToAnyMapping, public ControllerAxisDirectionMapping {
public:
    MouseButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                      MouseBtn button);

    // Takes no event: the press has to reach ProcessMouseButtonEvent first, and mButtonPressed
    // keeps it between events for later queries.
    float GetNormalizedAxisDirectionValue() override;
    std::string GetAxisDirectionMappingId() override;
    MappingType GetMappingType() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
