/*
 * Groups one port's buttons, two sticks, gyro, rumble and LED, and hands each request on to the
 * parts it concerns. The constructor creates all the parts, and the other methods use them without
 * null tests. AddDefaultMappings also leaves a mark in the configuration, which HasConfig reads
 * and the deck uses to choose between reloading mappings and adding defaults. Input events go only
 * to the buttons and sticks, while clearing, reloading and listing cover the gyro, rumble and LED
 * too.
 */
#include "vorn/controller/controldevice/controller/Controller.h"

#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/ControllerButton.h"
#include "vorn/controller/controldevice/controller/ControllerGyro.h"
#include "vorn/controller/controldevice/controller/ControllerLED.h"
#include "vorn/controller/controldevice/controller/ControllerRumble.h"
#include "vorn/controller/controldevice/controller/ControllerStick.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

namespace {

// The key counts ports from one, so index 0 gives ".Controllers.Port1.HasConfig". Configurations
// already saved depend on this spelling.
std::string HasConfigKey(uint8_t portIndex) {
    return StringHelper::Sprintf(".Controllers.Port%d.HasConfig", portIndex + 1);
}

}  // namespace

Controller::Controller(uint8_t portIndex, std::vector<uint32_t> bitmasks) : ControlDevice(portIndex) {
    // A repeated mask replaces the earlier button, leaving one for each distinct mask. GetButton
    // finds nothing for masks that are not listed here.
    for (const uint32_t bitmask : bitmasks) mButtons[bitmask] = std::make_shared<ControllerButton>(portIndex, bitmask);
    mLeftStick = std::make_shared<ControllerStick>(portIndex, StickIndex::LeftStick);
    mRightStick = std::make_shared<ControllerStick>(portIndex, StickIndex::RightStick);
    mGyro = std::make_shared<ControllerGyro>(portIndex);
    mRumble = std::make_shared<ControllerRumble>(portIndex);
    mLED = std::make_shared<ControllerLED>(portIndex);
}

Controller::~Controller() { SPDLOG_TRACE("destruct controller"); }

// The map is returned by value: adding or erasing entries does not change the controller, but the
// buttons in it are shared with it.
std::unordered_map<uint32_t, std::shared_ptr<ControllerButton>> Controller::GetAllButtons() { return mButtons; }

std::shared_ptr<ControllerButton> Controller::GetButton(uint32_t bitmask) {
    // Looked up with find because operator[] would insert a null button for an unknown mask, and
    // the loops in this class would then dereference it.
    const auto found = mButtons.find(bitmask);
    return found != mButtons.end() ? found->second : nullptr;
}

std::shared_ptr<ControllerButton> Controller::GetButtonByBitmask(uint32_t bitmask) { return GetButton(bitmask); }

std::shared_ptr<ControllerStick> Controller::GetLeftStick() { return mLeftStick; }

std::shared_ptr<ControllerStick> Controller::GetRightStick() { return mRightStick; }

std::shared_ptr<ControllerGyro> Controller::GetGyro() { return mGyro; }

std::shared_ptr<ControllerRumble> Controller::GetRumble() { return mRumble; }

std::shared_ptr<ControllerLED> Controller::GetLED() { return mLED; }

uint8_t Controller::GetPortIndex() { return mPortIndex; }

// Also false when there are no console variables to ask.
bool Controller::HasConfig() {
    const auto variables = MappingServices::Variables();
    return variables && variables->GetInteger(HasConfigKey(mPortIndex).c_str(), 0) != 0;
}

// The HasConfig mark is not reset here, so a port whose mappings were cleared is not taken for a
// new one by this call alone.
void Controller::ClearAllMappings() {
    for (const auto& [bitmask, button] : mButtons) button->ClearAllButtonMappings();
    mLeftStick->ClearAllMappings();
    mRightStick->ClearAllMappings();
    mGyro->ClearGyroMapping();
    mRumble->ClearAllMappings();
    mLED->ClearAllMappings();
}

void Controller::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : mButtons) button->ClearAllButtonMappingsForDeviceType(physicalDeviceType);
    mLeftStick->ClearAllMappingsForDeviceType(physicalDeviceType);
    mRightStick->ClearAllMappingsForDeviceType(physicalDeviceType);
    // ClearGyroMapping takes no device type, so the type is checked first; otherwise clearing the
    // keyboard's mappings would also drop a gyro mapping that belongs to a gamepad.
    if (mGyro->HasMappingForPhysicalDeviceType(physicalDeviceType)) mGyro->ClearGyroMapping();
    mRumble->ClearAllMappingsForDeviceType(physicalDeviceType);
    mLED->ClearAllMappingsForDeviceType(physicalDeviceType);
}

// Covers the buttons, sticks and rumble; the gyro and LED get no defaults here.
void Controller::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : mButtons) button->AddDefaultMappings(physicalDeviceType);
    mLeftStick->AddDefaultMappings(physicalDeviceType);
    mRightStick->AddDefaultMappings(physicalDeviceType);
    mRumble->AddDefaultMappings(physicalDeviceType);
    const auto variables = MappingServices::Variables();
    // The parts have their defaults by this point, so without console variables only the mark and
    // its save are skipped.
    if (!variables) return;
    // Set before Save so that the mark is part of what is saved. It is one mark for the whole
    // port, whichever device type was added.
    variables->SetInteger(HasConfigKey(mPortIndex).c_str(), 1);
    variables->Save();
}

void Controller::ReloadAllMappingsFromConfig() {
    for (const auto& [bitmask, button] : mButtons) button->ReloadAllMappingsFromConfig();
    mLeftStick->ReloadAllMappingsFromConfig();
    mRightStick->ReloadAllMappingsFromConfig();
    mGyro->ReloadGyroMappingFromConfig();
    mRumble->ReloadAllMappingsFromConfig();
    mLED->ReloadAllMappingsFromConfig();
}

bool Controller::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    bool result = false;
    // Each button is asked even after one has returned true, since the same key may be mapped to
    // several buttons and each has to see both its press and its release. The sticks below are
    // asked in the same way.
    for (const auto& [bitmask, button] : mButtons) result = button->ProcessKeyboardEvent(eventType, scancode) || result;
    result = mLeftStick->ProcessKeyboardEvent(eventType, scancode) || result;
    result = mRightStick->ProcessKeyboardEvent(eventType, scancode) || result;
    return result;
}

bool Controller::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    bool result = false;
    for (const auto& [bitmask, padButton] : mButtons) {
        result = padButton->ProcessMouseButtonEvent(isPressed, button) || result;
    }
    result = mLeftStick->ProcessMouseButtonEvent(isPressed, button) || result;
    result = mRightStick->ProcessMouseButtonEvent(isPressed, button) || result;
    return result;
}

// Unlike the event methods this only asks a question, so it can stop at the first part that has a
// mapping for the type.
bool Controller::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [bitmask, button] : mButtons) {
        if (button->HasMappingsForPhysicalDeviceType(physicalDeviceType)) return true;
    }
    return mLeftStick->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mRightStick->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mGyro->HasMappingForPhysicalDeviceType(physicalDeviceType) ||
           mRumble->HasMappingsForPhysicalDeviceType(physicalDeviceType) ||
           mLED->HasMappingsForPhysicalDeviceType(physicalDeviceType);
}

// Collects shared pointers to the live mappings, not copies of them. The buttons come from an
// unordered map, so callers cannot rely on the order of the list.
std::vector<std::shared_ptr<ControllerMapping>> Controller::GetAllMappings() {
    std::vector<std::shared_ptr<ControllerMapping>> mappings;
    for (const auto& [bitmask, button] : mButtons) {
        for (const auto& [id, mapping] : button->GetAllButtonMappings()) mappings.push_back(mapping);
    }
    for (const auto& stick : {mLeftStick, mRightStick}) {
        // Stick mappings are nested one level deeper than the others, by direction and then by id,
        // hence the extra loop.
        for (const auto& [direction, byId] : stick->GetAllAxisDirectionMappings()) {
            for (const auto& [id, mapping] : byId) mappings.push_back(mapping);
        }
    }
    // There is one gyro mapping and not a map of them, and it is added untested, so a null from
    // GetGyroMapping would end up in the list.
    mappings.push_back(mGyro->GetGyroMapping());
    for (const auto& [id, mapping] : mRumble->GetAllRumbleMappings()) mappings.push_back(mapping);
    for (const auto& [id, mapping] : mLED->GetAllLEDMappings()) mappings.push_back(mapping);
    return mappings;
}

}  // namespace Vorn
