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

namespace Quarrow::Input {

// The controller calls beyond buttons and axes: serial, motion sensors and touchpads. Kept behind an
// interface because SDL's virtual joysticks cannot offer them, so tests script them.
class SdlControllerFeatures {
public:
    virtual ~SdlControllerFeatures() = default;
    // Null when the controller reports none.
    virtual const char* Serial(SDL_GameController* controller) const = 0;
    virtual bool HasSensor(SDL_GameController* controller, SDL_SensorType sensor) const = 0;
    virtual bool IsSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor) const = 0;
    // 0 on success, as SDL.
    virtual int SetSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor, bool enabled) const = 0;
    virtual int SensorData(SDL_GameController* controller, SDL_SensorType sensor, std::uint64_t* timestamp,
                           float* data, int count) const = 0;
    virtual int TouchpadCount(SDL_GameController* controller) const = 0;
    virtual int TouchpadFingerCount(SDL_GameController* controller, int touchpad) const = 0;
    virtual int TouchpadFinger(SDL_GameController* controller, int touchpad, int finger, std::uint8_t* down, float* x,
                               float* y, float* pressure) const = 0;
};

// The features as SDL itself reports them.
const SdlControllerFeatures& SystemSdlControllerFeatures();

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
