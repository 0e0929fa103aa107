/*
 * Passes the serial, sensor and touchpad calls of the SdlControllerFeatures interface straight on
 * to SDL, turning SDL_bool into bool and back. The class sits in an unnamed namespace; callers
 * reach its one shared object as a const reference to the interface.
 */
#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"

namespace Quarrow::Input {
namespace {

class SystemFeatures final : public SdlControllerFeatures {
public:
    const char* Serial(SDL_GameController* controller) const override { return SDL_GameControllerGetSerial(controller); }
    bool HasSensor(SDL_GameController* controller, SDL_SensorType sensor) const override {
        return SDL_GameControllerHasSensor(controller, sensor) == SDL_TRUE;
    }
    bool IsSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor) const override {
        return SDL_GameControllerIsSensorEnabled(controller, sensor) == SDL_TRUE;
    }
    int SetSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor, bool enabled) const override {
        return SDL_GameControllerSetSensorEnabled(controller, sensor, enabled ? SDL_TRUE : SDL_FALSE);
    }
    int SensorData(SDL_GameController* controller, SDL_SensorType sensor, std::uint64_t* timestamp, float* data,
                   int count) const override {
        // Uint64 and std::uint64_t can be distinct types of the same width, whose pointers do not
        // convert, so the stamp goes through a local. It starts at 0, so a failed call that leaves
        // it alone yields 0 and not an undefined number. timestamp itself must not be null.
        Uint64 stamp = 0;
        const int result = SDL_GameControllerGetSensorDataWithTimestamp(controller, sensor, &stamp, data, count);
        *timestamp = stamp;
        return result;
    }
    int TouchpadCount(SDL_GameController* controller) const override {
        return SDL_GameControllerGetNumTouchpads(controller);
    }
    int TouchpadFingerCount(SDL_GameController* controller, int touchpad) const override {
        return SDL_GameControllerGetNumTouchpadFingers(controller, touchpad);
    }
    int TouchpadFinger(SDL_GameController* controller, int touchpad, int finger, std::uint8_t* down, float* x, float* y,
                       float* pressure) const override {
        return SDL_GameControllerGetTouchpadFinger(controller, touchpad, finger, down, x, y, pressure);
    }
};

}  // namespace

const SdlControllerFeatures& SystemSdlControllerFeatures() {
    // Built once, on the first call, even if several threads arrive together, and kept until the
    // program ends, so callers may hold on to the reference.
    static const SystemFeatures features;
    return features;
}

}  // namespace Quarrow::Input
