#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

namespace Vorn {

// One half of an SDL controller axis that pushes a stick one way in proportion: the largest push
// among the port's controllers.
class SDLAxisDirectionToAxisDirectionMapping : public ControllerAxisDirectionMapping,
                                               public SDLAxisDirectionToAnyMapping {
public:
    SDLAxisDirectionToAxisDirectionMapping(uint8_t portIndex, StickIndex stickIndex, Direction direction,
                                           int32_t sdlControllerAxis, int32_t axisDirection);

    float GetNormalizedAxisDirectionValue() override;
    MappingType GetMappingType() override;
    std::string GetAxisDirectionMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
