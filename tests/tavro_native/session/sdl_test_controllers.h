/*
 * Gives controller tests real SDL game-controller handles without hardware, and scripted answers
 * for the features read through SdlControllerFeatures. An SdlControllerSubsystem has to be started
 * before a TestController is built, because the constructor plugs the device in at once, and it
 * should outlive the controllers. Button and axis changes go into the virtual joystick and are
 * then pumped through SDL, so the next read of the handle sees them. Scripts are looked up by
 * controller handle, so they are entered under Controller() after plugging in, and again if a
 * later Plug gives another handle.
 */
#pragma once

// Header-only so the test program's glob needs no extra source.
// SDL's game-controller subsystem on the dummy video driver, virtual controllers that can be
// unplugged and plugged back, and scripted serials, sensors and touchpads for them.

#include <array>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "tavro_native/session/tavro_native_a32_window_input_controller.h"

namespace tavro_native_test {

// Starts the game-controller subsystem for as long as it lives.
class SdlControllerSubsystem {
public:
    SdlControllerSubsystem();
    ~SdlControllerSubsystem();
    bool Started() const { return started_; }

private:
    bool started_ = false;
};

// One virtual game controller with SDL's full button and axis set. Identical descriptions give
// identical GUIDs.
class TestController {
public:
    explicit TestController(const char* name = "Test Pad", std::uint16_t product = 0x1234);
    ~TestController();
    // The destructor closes the handle and detaches the device, so a copy would do both a second
    // time.
    TestController(const TestController&) = delete;
    TestController& operator=(const TestController&) = delete;

    // Tells whether a handle is open, not whether the device is present: it stays true after
    // Disconnect and turns false only with Unplug. It is also how a failed Plug shows.
    bool Attached() const { return controller_ != nullptr; }
    SDL_GameController* Controller() const { return controller_; }
    // Keeps the last id after Unplug, so a test can still name the removed device. It is -1 until
    // a Plug has succeeded.
    std::int32_t InstanceId() const { return instance_id_; }
    void SetButton(SDL_GameControllerButton button, bool down);
    // The value the controller reads back: SDL maps a trigger's raw -32768..32767 onto 0..32767, so
    // the raw value is searched for.
    void SetAxis(SDL_GameControllerAxis axis, std::int16_t value);
    void Unplug();
    // Pulls the device out but keeps the handle open, as the framework's map holds it until it hears
    // of the removal: the handle then reads as not attached.
    void Disconnect();
    // Plugs the same description in again; SDL hands out a new instance id.
    void Plug();

private:
    std::string name_;
    std::uint16_t product_;
    SDL_GameController* controller_ = nullptr;
    std::int32_t instance_id_ = -1;
};

struct ScriptedFinger {
    bool down = false;
    float x = 0.0f;
    float y = 0.0f;
    bool fails = false;  // the query itself fails
};

// `enabled` counts only while `present` is set, and a reading needs both. `can_enable` and
// `read_fails` make the matching call return -1.
struct ScriptedSensor {
    bool present = false;
    bool enabled = false;
    bool can_enable = true;
    bool read_fails = false;
    std::array<float, 3> data{};
    std::uint64_t timestamp = 0;
};

struct ScriptedControllerFeatures {
    const char* serial = nullptr;
    ScriptedSensor accelerometer;
    ScriptedSensor gyroscope;
    std::vector<std::vector<ScriptedFinger>> touchpads;
};

// Scripted per controller; a controller without a script has nothing.
class ScriptedSdlControllerFeatures final : public Quarrow::Input::SdlControllerFeatures {
public:
    // Mutable: enabling a sensor is remembered, as SDL does on the device.
    mutable std::map<SDL_GameController*, ScriptedControllerFeatures> scripts;

    const char* Serial(SDL_GameController* controller) const override;
    bool HasSensor(SDL_GameController* controller, SDL_SensorType sensor) const override;
    bool IsSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor) const override;
    int SetSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor, bool enabled) const override;
    int SensorData(SDL_GameController* controller, SDL_SensorType sensor, std::uint64_t* timestamp, float* data,
                   int count) const override;
    int TouchpadCount(SDL_GameController* controller) const override;
    int TouchpadFingerCount(SDL_GameController* controller, int touchpad) const override;
    int TouchpadFinger(SDL_GameController* controller, int touchpad, int finger, std::uint8_t* down, float* x, float* y,
                       float* pressure) const override;

private:
    const ScriptedControllerFeatures* Find(SDL_GameController* controller) const;
    ScriptedSensor* FindSensor(SDL_GameController* controller, SDL_SensorType sensor) const;
};

inline SdlControllerSubsystem::SdlControllerSubsystem() {
    // The final 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

inline SdlControllerSubsystem::~SdlControllerSubsystem() {
    // SDL counts the starts of a subsystem, so only a successful start may be balanced by a quit.
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Plug reads both members, so they are initialized first. A failure to attach or open does not
// throw; it leaves Attached() false.
inline TestController::TestController(const char* name, std::uint16_t product) : name_(name), product_(product) { Plug(); }

inline TestController::~TestController() { Unplug(); }

inline void TestController::Plug() {
    // After Disconnect the handle is still open, so Plug does nothing until Unplug has closed it.
    if (controller_ != nullptr) return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = 0x7A7A;
    desc.product_id = product_;
    desc.name = name_.c_str();
    // The result is a device index, which can shift as devices come and go. It is used at once to
    // open the controller, and the lasting instance id is recorded below for later lookups.
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    if (device < 0) return;
    controller_ = SDL_GameControllerOpen(device);
    if (controller_ == nullptr) {
        // Without this a device that could not be opened would stay attached with no object left
        // to remove it.
        SDL_JoystickDetachVirtual(device);
        return;
    }
    instance_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
}

inline void TestController::Disconnect() {
    // The device is looked up by instance id because its index may have moved since Plug. The loop
    // stops after the detach, which changes the list being walked; if the device is already gone
    // nothing is found.
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
        if (SDL_JoystickGetDeviceInstanceID(device) == instance_id_) {
            SDL_JoystickDetachVirtual(device);
            break;
        }
    }
    // Lets SDL process the removal, so the handle that is still open reads as not attached.
    SDL_GameControllerUpdate();
}

inline void TestController::Unplug() {
    if (controller_ == nullptr) return;
    // After an earlier Disconnect this finds no device, and only the handle remains to be closed.
    Disconnect();
    SDL_GameControllerClose(controller_);
    // A null handle makes a second Unplug, including the destructor's, return early and lets Plug
    // attach again.
    controller_ = nullptr;
    SDL_GameControllerUpdate();
}

inline void TestController::SetButton(SDL_GameControllerButton button, bool down) {
    // Needs an open handle. The call only stores the new state; the update after it makes the
    // controller report it.
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(controller_), button, down ? 1 : 0);
    SDL_GameControllerUpdate();
}

inline void TestController::SetAxis(SDL_GameControllerAxis axis, std::int16_t value) {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller_);
    // Writes one raw value, pumps it through and returns what the controller then reports, so the
    // search below relies on SDL's own mapping and not on a copy of its formula.
    const auto set = [&](int raw) {
        SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(raw));
        SDL_GameControllerUpdate();
        return SDL_GameControllerGetAxis(controller_, axis);
    };
    if (axis != SDL_CONTROLLER_AXIS_TRIGGERLEFT && axis != SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        set(value);
        return;
    }
    // The search relies on the reading never falling as the raw value rises. The first probe is
    // -32768 + 65535 / 2 = -1, and 65,536 candidates take at most 16 halvings. A request of 0 ends
    // at -32768, since no reading is below 0. The last probe may not be the answer, so the result
    // is set once more at the end.
    int low = -32768;
    int high = 32767;
    while (low < high) {  // the smallest raw value reading at least `value`
        const int middle = low + (high - low) / 2;
        if (set(middle) < value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    set(low);
}

inline const ScriptedControllerFeatures* ScriptedSdlControllerFeatures::Find(SDL_GameController* controller) const {
    const auto found = scripts.find(controller);
    return found == scripts.end() ? nullptr : &found->second;
}

// Returns a pointer that can be written through although the method is const, because `scripts` is
// mutable; SetSensorEnabled depends on that. Sensor types other than these two have no script and
// give null.
inline ScriptedSensor* ScriptedSdlControllerFeatures::FindSensor(SDL_GameController* controller, SDL_SensorType sensor) const {
    const auto found = scripts.find(controller);
    if (found == scripts.end()) return nullptr;
    if (sensor == SDL_SENSOR_ACCEL) return &found->second.accelerometer;
    if (sensor == SDL_SENSOR_GYRO) return &found->second.gyroscope;
    return nullptr;
}

inline const char* ScriptedSdlControllerFeatures::Serial(SDL_GameController* controller) const {
    const ScriptedControllerFeatures* script = Find(controller);
    return script == nullptr ? nullptr : script->serial;
}

inline bool ScriptedSdlControllerFeatures::HasSensor(SDL_GameController* controller, SDL_SensorType sensor) const {
    const ScriptedSensor* found = FindSensor(controller, sensor);
    return found != nullptr && found->present;
}

inline bool ScriptedSdlControllerFeatures::IsSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor) const {
    const ScriptedSensor* found = FindSensor(controller, sensor);
    return found != nullptr && found->present && found->enabled;
}

inline int ScriptedSdlControllerFeatures::SetSensorEnabled(SDL_GameController* controller, SDL_SensorType sensor,
                                                    bool enabled) const {
    ScriptedSensor* found = FindSensor(controller, sensor);
    // A refusal leaves the flag as it was, and with `can_enable` false switching off is refused as
    // well.
    if (found == nullptr || !found->present || !found->can_enable) return -1;
    found->enabled = enabled;
    return 0;
}

inline int ScriptedSdlControllerFeatures::SensorData(SDL_GameController* controller, SDL_SensorType sensor,
                                              std::uint64_t* timestamp, float* data, int count) const {
    const ScriptedSensor* found = FindSensor(controller, sensor);
    // As on a device, a sensor has to be enabled before it can be read. On failure the caller's
    // data and timestamp are left untouched.
    if (found == nullptr || !found->present || !found->enabled || found->read_fails) return -1;
    // At most three values are written; with a larger `count` the rest of the caller's buffer
    // keeps its content.
    for (int i = 0; i < count && i < 3; ++i) data[i] = found->data[i];
    *timestamp = found->timestamp;
    return 0;
}

inline int ScriptedSdlControllerFeatures::TouchpadCount(SDL_GameController* controller) const {
    const ScriptedControllerFeatures* script = Find(controller);
    return script == nullptr ? 0 : static_cast<int>(script->touchpads.size());
}

inline int ScriptedSdlControllerFeatures::TouchpadFingerCount(SDL_GameController* controller, int touchpad) const {
    const ScriptedControllerFeatures* script = Find(controller);
    // A missing script and a pad index out of range both give 0 fingers, which TouchpadFinger uses
    // as its own check.
    if (script == nullptr || touchpad < 0 || touchpad >= static_cast<int>(script->touchpads.size())) return 0;
    return static_cast<int>(script->touchpads[touchpad].size());
}

inline int ScriptedSdlControllerFeatures::TouchpadFinger(SDL_GameController* controller, int touchpad, int finger,
                                                  std::uint8_t* down, float* x, float* y, float* pressure) const {
    // With no script or no such pad the finger count is 0, so every index is rejected here and the
    // lookup below can dereference Find's result.
    if (finger < 0 || finger >= TouchpadFingerCount(controller, touchpad)) return -1;
    const ScriptedFinger& scripted = Find(controller)->touchpads[touchpad][finger];
    // A scripted failure leaves all outputs unwritten. Otherwise the position is reported even for
    // a lifted finger, with pressure 1 when down and 0 when not.
    if (scripted.fails) return -1;
    *down = scripted.down ? 1 : 0;
    *x = scripted.x;
    *y = scripted.y;
    *pressure = scripted.down ? 1.0f : 0.0f;
    return 0;
}

}  // namespace tavro_native_test
