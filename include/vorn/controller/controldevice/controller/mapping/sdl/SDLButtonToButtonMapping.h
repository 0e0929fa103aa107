#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAnyMapping.h"

namespace Vorn {

// An SDL controller button that presses a pad button while any controller of the port holds it.
class SDLButtonToButtonMapping : public SDLButtonToAnyMapping, public ControllerButtonMapping {
public:
    SDLButtonToButtonMapping(uint8_t portIndex, uint32_t bitmask, int32_t sdlControllerButton);

    void UpdatePad(uint32_t& padButtons) override;
    MappingType GetMappingType() override;
    std::string GetButtonMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
