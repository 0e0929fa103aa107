#pragma once

#include <cstdint>

#include <SDL2/SDL_gamecontroller.h>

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

}  // namespace Quarrow::Input
