/*
 * Stands in for controller hardware so that rumble, light and gyroscope code can be tested. A
 * MotorPad attaches itself to SDL as a virtual controller, records the rumble and light calls SDL
 * passes to it, and feeds button and axis input the other way. Its setters look the joystick up by
 * instance id, so something else must have opened it first. ScriptedGyros bypasses SDL and answers
 * feature queries from a map keyed by controller handle that the test fills.
 */
#pragma once

// Header-only so the test program's glob needs no extra source.
// Virtual game controllers with rumble motors and a light that record what reaches them, and
// scripted gyroscopes, which SDL's virtual joysticks cannot offer.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"

namespace controller_test {

// A virtual controller whose rumble and light calls are recorded. SDL's joystick subsystem must
// run while it lives.
class MotorPad {
public:
    // With false both callbacks stay null, so SDL sees a controller without rumble or a light.
    explicit MotorPad(bool motorsAndLight = true) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x7A11;
        desc.product_id = 0x0141;
        desc.name = "Motor Pad";
        // SDL passes this pointer back to the callbacks, so the pad must stay at one address;
        // hence the deleted copies.
        desc.userdata = this;
        if (motorsAndLight) {
            desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
                static_cast<MotorPad*>(self)->rumbles.emplace_back(low, high);
                return 0;
            };
            desc.SetLED = [](void* self, Uint8 r, Uint8 g, Uint8 b) {
                static_cast<MotorPad*>(self)->lights.push_back({r, g, b});
                return 0;
            };
        }
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        // Device indices shift as devices come and go, so the instance id is kept; a failed attach
        // leaves it at -1.
        if (device >= 0) instanceId_ = SDL_JoystickGetDeviceInstanceID(device);
    }
    ~MotorPad() {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) SDL_JoystickDetachVirtual(i);
        }
    }
    MotorPad(const MotorPad&) = delete;
    MotorPad& operator=(const MotorPad&) = delete;

    bool Attached() const { return instanceId_ >= 0; }
    SDL_JoystickID InstanceId() const { return instanceId_; }
    SDL_Joystick* Joystick() const { return SDL_JoystickFromInstanceID(instanceId_); }
    void SetButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(Joystick(), button, down ? 1 : 0);
        // A virtual value takes effect only at an update, which makes it readable once the setter
        // returns.
        SDL_GameControllerUpdate();
    }
    void SetAxis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(Joystick(), axis, value);
        SDL_GameControllerUpdate();
    }

    std::vector<std::pair<Uint16, Uint16>> rumbles;
    std::vector<std::array<Uint8, 3>> lights;

private:
    SDL_JoystickID instanceId_ = -1;
};

// Gyroscopes scripted per controller; a controller without a script has none.
class ScriptedGyros final : public Quarrow::Input::SdlControllerFeatures {
public:
    // The interface's methods are const, so the state they change is mutable.
    struct Gyro {
        std::array<float, 3> data{};
        mutable bool enabled = false;
        mutable int reads = 0;
    };
    std::map<SDL_GameController*, Gyro> gyros;

    const char* Serial(SDL_GameController*) const override { return nullptr; }
    bool HasSensor(SDL_GameController* controller, SDL_SensorType sensor) const override {
        return sensor == SDL_SENSOR_GYRO && gyros.count(controller) != 0;
    }
    bool IsSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor) const override {
        // The check on the left keeps at() from throwing for a controller without a script.
        return HasSensor(controller, sensor) && gyros.at(controller).enabled;
    }
    int SetSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor, bool enabled) const override {
        if (!HasSensor(controller, sensor)) return -1;
        gyros.at(controller).enabled = enabled;
        return 0;
    }
    int SensorData(SDL_GameController* controller, SDL_SensorType sensor, std::uint64_t* timestamp, float* data,
                   int count) const override {
        // A refused read leaves the data, the timestamp and the read count untouched.
        if (!HasSensor(controller, sensor) || !gyros.at(controller).enabled) return -1;
        const Gyro& gyro = gyros.at(controller);
        ++gyro.reads;
        // Copies three axes at most: a count of 2 fills two values, a count of 5 fills three and
        // leaves the last two as they were.
        for (int i = 0; i < count && i < 3; ++i) data[i] = gyro.data[static_cast<std::size_t>(i)];
        *timestamp = 0;
        return 0;
    }
    int TouchpadCount(SDL_GameController*) const override { return 0; }
    int TouchpadFingerCount(SDL_GameController*, int) const override { return 0; }
    int TouchpadFinger(SDL_GameController*, int, int, std::uint8_t*, float*, float*, float*) const override {
        return -1;
    }
};

}  // namespace controller_test
