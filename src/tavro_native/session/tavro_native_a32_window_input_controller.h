#pragma once

// The one SDL game controller the input poll uses per host frame: describing and choosing among the
// framework's controllers of port 0, and reading the chosen one into the physical input state.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>

#include "tavro_native/input/quarrow_controller_selection.h"
#include "tavro_native/input/quarrow_physical_input_state.h"
#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"

namespace Quarrow::Input {

struct SdlControllerSelection {
    SDL_GameController* controller = nullptr;
    std::int32_t instance_id = -1;
    std::vector<DeviceDescriptor> devices;  // ascending instance id
};

using SdlControllerMap = std::unordered_map<std::int32_t, SDL_GameController*>;

// Empty GUID or serial means any; the previous controller is kept while it still matches.
SdlControllerSelection ResolveSdlController(const SdlControllerMap& controllers, std::string_view guid,
                                            std::string_view serial, std::int32_t previous_instance_id,
                                            const SdlControllerFeatures& features = SystemSdlControllerFeatures());

// Fills buttons, sticks and the touchpad only with `read_buttons`; the motion sensors always. A null or
// detached controller leaves the state clear. `touchpad` negative: none.
void SampleSdlController(SDL_GameController* controller, PhysicalInputState& state, bool read_buttons,
                         std::int32_t touchpad, std::int16_t trigger_threshold,
                         const SdlControllerFeatures& features = SystemSdlControllerFeatures());

// SDL's stick y with up positive; -32768 has no negation in 16 bits and reads 32767.
std::int16_t NegateStickAxis(std::int16_t value);

}  // namespace Quarrow::Input
