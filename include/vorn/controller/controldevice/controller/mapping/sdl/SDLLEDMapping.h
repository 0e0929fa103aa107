#pragma once

#include <cstdint>
#include <string>

#include "vorn/controller/controldevice/controller/mapping/ControllerLEDMapping.h"

namespace Vorn {

// The light of every SDL game controller of the port that has one.
class SDLLEDMapping final : public ControllerLEDMapping {
public:
    SDLLEDMapping(uint8_t portIndex, uint8_t colorSource, Color_RGB8 savedColor);

    std::string GetPhysicalDeviceName() override;
    void SetLEDColor(Color_RGB8 color) override;
    std::string GetLEDMappingId() override;
    void SaveToConfig() override;
    void EraseFromConfig() override;
};

}  // namespace Vorn
