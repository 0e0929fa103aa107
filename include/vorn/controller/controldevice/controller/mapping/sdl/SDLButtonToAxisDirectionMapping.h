#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

namespace Vorn {

// An SDL controller button that pushes a stick fully one way while any controller of the port
// holds it.
class SDLButtonToAxisDirectionMapping : public ControllerAxisDirectionMapping, public SDLButtonToAnyMapping {
public:
    SDLButtonToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                    int32_t sdlControllerButton);

    float GetNormalizedAxisDirectionValue() override;
    MappingType GetMappingType() override;
    std::string GetAxisDirectionMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
