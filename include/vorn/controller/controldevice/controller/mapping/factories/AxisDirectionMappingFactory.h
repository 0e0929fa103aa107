#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/controller/ControllerVocabulary.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"

namespace Vorn {

// Makes every stick-direction mapping, as ButtonMappingFactory does for buttons. The port and the
// stick come from the caller; a record's "Stick" field is never read.
class AxisDirectionMappingFactory {
public:
    static std::shared_ptr<ControllerAxisDirectionMapping>
    CreateAxisDirectionMappingFromConfig(uint8_t portIndex, StickIndex stickIndex, std::string id);

    static std::vector<std::shared_ptr<ControllerAxisDirectionMapping>>
    CreateDefaultKeyboardAxisDirectionMappings(uint8_t portIndex, StickIndex stickIndex);
    // SDL button mappings first, then the axis mappings.
    static std::vector<std::shared_ptr<ControllerAxisDirectionMapping>>
    CreateDefaultSDLAxisDirectionMappings(uint8_t portIndex, StickIndex stickIndex);

    static std::shared_ptr<ControllerAxisDirectionMapping>
    CreateAxisDirectionMappingFromSDLInput(uint8_t portIndex, StickIndex stickIndex, Direction direction);
    static std::shared_ptr<ControllerAxisDirectionMapping>
    CreateAxisDirectionMappingFromMouseWheelInput(uint8_t portIndex, StickIndex stickIndex, Direction direction);
};

}  // namespace Vorn
