#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAnyMapping.h"

namespace Vorn {

// One half of an SDL controller axis that presses a pad button while any controller of the port
// pushes it past the deck's threshold for that kind of axis.
class SDLAxisDirectionToButtonMapping : public ControllerButtonMapping, public SDLAxisDirectionToAnyMapping {
public:
    SDLAxisDirectionToButtonMapping(uint8_t portIndex, uint32_t bitmask, int32_t sdlControllerAxis,
                                    int32_t axisDirection);

    std::string GetButtonMappingId() override;
    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
