#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/controller/controldevice/controller/mapping/ControllerButtonMapping.h"

namespace Vorn {

// Makes every button mapping: from a stored record, from the deck's default tables, from the raw
// state of the port's SDL controllers, or from this frame's wheel motion. An empty pointer means no
// mapping. The port always comes from the caller; defaults write no record.
class ButtonMappingFactory {
public:
    // A record of a known class with invalid fields is removed (all its fields) and the variables
    // saved; a record of an unknown class is left as it is.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromConfig(uint8_t portIndex, std::string id);

    static std::vector<std::shared_ptr<ControllerButtonMapping>> CreateDefaultKeyboardButtonMappings(uint8_t portIndex,
                                                                                                     uint32_t bitmask);
    // SDL button mappings first, then the axis mappings.
    static std::vector<std::shared_ptr<ControllerButtonMapping>> CreateDefaultSDLButtonMappings(uint8_t portIndex,
                                                                                                uint32_t bitmask);

    // The first pressed button, or the first axis pushed beyond 70 %, of the port's controllers; a
    // button on a later controller beats an axis found on an earlier one.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromSDLInput(uint8_t portIndex,
                                                                                    uint32_t bitmask);
    // The horizontal direction when the wheel moved sideways this frame, else the vertical one.
    static std::shared_ptr<ControllerButtonMapping> CreateButtonMappingFromMouseWheelInput(uint8_t portIndex,
                                                                                           uint32_t bitmask);
};

}  // namespace Vorn
