/*
 * Keeps the input mappings of one button on one port in a map keyed by mapping id, and hands pad
 * updates, key events and mouse events on to them. The config holds a list of ids per port and
 * button, while each mapping saves and erases its own record, so a lasting edit has to touch the
 * map, the record and the list. A binding capture in mRawPress is offered key and mouse events
 * before the mappings are, and later supplies the press from which a new mapping is built.
 */
#include "vorn/controller/controldevice/controller/ControllerButton.h"

#include <vector>

#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/controldevice/controller/MappingIdList.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vorn/utils/StringHelper.h"

namespace Vorn {

ControllerButton::ControllerButton(uint8_t portIndex, uint32_t bitmask) : mPortIndex(portIndex), mBitmask(bitmask) {}

ControllerButton::~ControllerButton() = default;

void ControllerButton::UpdatePad(uint32_t& padButtons) {
    for (const auto& [id, mapping] : mButtonMappings) mapping->UpdatePad(padButtons);
}

// Without a deck the name falls back to the decimal bitmask: 0x8000 gives 32768, so for port index
// 0 IdsKey() yields .Controllers.Port1.Buttons.32768ButtonMappingIds.
std::string ControllerButton::GetConfigNameFromBitmask(uint32_t bitmask) {
    const auto deck = MappingServices::Deck();
    return deck ? deck->GetButtonNameForBitmask(bitmask) : std::to_string(bitmask);
}

std::string ControllerButton::IdsKey() {
    return StringHelper::Sprintf(".Controllers.Port%d.Buttons.%sButtonMappingIds", mPortIndex + 1,
                                 GetConfigNameFromBitmask(mBitmask).c_str());
}

// Changes memory only, and a mapping with the same id is replaced; callers that want the change
// kept save the mapping and the id list afterwards.
void ControllerButton::AddButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping) {
    const std::string id = mapping->GetButtonMappingId();
    mButtonMappings[id] = std::move(mapping);
}

void ControllerButton::ClearButtonMapping(std::string id) {
    const auto found = mButtonMappings.find(id);
    if (found != mButtonMappings.end()) {
        found->second->EraseFromConfig();
        mButtonMappings.erase(found);
    }
    // Runs for an unknown id as well, so the stored list is rewritten from the map either way.
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearButtonMapping(std::shared_ptr<ControllerButtonMapping> mapping) {
    ClearButtonMapping(mapping->GetButtonMappingId());
}

// Drops the mapping from the map and the id list without calling EraseFromConfig(), unlike
// ClearButtonMapping().
void ControllerButton::ClearButtonMappingId(std::string id) {
    mButtonMappings.erase(id);
    SaveButtonMappingIdsToConfig();
}

std::shared_ptr<ControllerButtonMapping> ControllerButton::GetButtonMappingById(std::string id) {
    const auto found = mButtonMappings.find(id);
    return found != mButtonMappings.end() ? found->second : nullptr;
}

std::unordered_map<std::string, std::shared_ptr<ControllerButtonMapping>> ControllerButton::GetAllButtonMappings() {
    return mButtonMappings;
}

bool ControllerButton::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& [id, mapping] : mButtonMappings) {
        if (mapping->GetPhysicalDeviceType() == physicalDeviceType) return true;
    }
    return false;
}

void ControllerButton::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::shared_ptr<ControllerButtonMapping>> defaults;
    if (physicalDeviceType == PhysicalDeviceType::Keyboard) {
        defaults = ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(mPortIndex, mBitmask);
    } else if (physicalDeviceType == PhysicalDeviceType::SDLGamepad) {
        defaults = ButtonMappingFactory::CreateDefaultSDLButtonMappings(mPortIndex, mBitmask);
    }
    for (auto& mapping : defaults) AddButtonMapping(mapping);
    // Saves the mappings that were there before too, not just the new defaults; another device
    // type adds none but still reaches this save.
    for (const auto& [id, mapping] : mButtonMappings) mapping->SaveToConfig();
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearAllButtonMappings() {
    for (const auto& [id, mapping] : mButtonMappings) mapping->EraseFromConfig();
    mButtonMappings.clear();
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::ClearAllButtonMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    // Ids are collected first because erasing the current entry inside the range-for would
    // invalidate its iterator.
    std::vector<std::string> cleared;
    for (const auto& [id, mapping] : mButtonMappings) {
        if (mapping->GetPhysicalDeviceType() != physicalDeviceType) continue;
        mapping->EraseFromConfig();
        cleared.push_back(id);
    }
    for (const auto& id : cleared) mButtonMappings.erase(id);
    SaveButtonMappingIdsToConfig();
}

void ControllerButton::LoadButtonMappingFromConfig(std::string id) {
    if (auto mapping = ButtonMappingFactory::CreateButtonMappingFromConfig(mPortIndex, id)) AddButtonMapping(mapping);
}

// Nothing is saved here: an id for which the factory gives no mapping is skipped, yet stays in the
// stored list until SaveButtonMappingIdsToConfig() next rewrites it.
void ControllerButton::ReloadAllMappingsFromConfig() {
    mButtonMappings.clear();
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    const std::string ids = variables->GetString(IdsKey().c_str(), "");
    for (const auto& id : MappingIdList::Split(ids)) LoadButtonMappingFromConfig(id);
}

void ControllerButton::SaveButtonMappingIdsToConfig() {
    const auto variables = MappingServices::Variables();
    if (!variables) return;
    MappingIdList::Store(*variables, IdsKey(), MappingIdList::Join(mButtonMappings));
    variables->Save();
}

// A captured key wins over the mouse, the mouse counts only over the binding popup, and SDL input
// is tried when nothing before it gave a mapping. If that fails too, the result is false and the
// existing mappings stay as they were.
bool ControllerButton::AddOrEditButtonMappingFromRawPress(uint32_t bitmask, std::string id) {
    mRawPress.Begin();
    std::shared_ptr<ControllerButtonMapping> mapping;
    if (mRawPress.Scancode() != KbScancode::Unknown) {
        mapping = std::make_shared<KeyboardKeyToButtonMapping>(mPortIndex, bitmask, mRawPress.Scancode());
    } else if (MappingServices::MouseOverBindingPopup()) {
        if (mRawPress.MouseButton() != MouseBtn::MOUSE_BTN_UNKNOWN) {
            mapping = std::make_shared<MouseButtonToButtonMapping>(mPortIndex, bitmask, mRawPress.MouseButton());
        } else {
            mapping = ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(mPortIndex, bitmask);
        }
    }
    if (!mapping) mapping = ButtonMappingFactory::CreateButtonMappingFromSDLInput(mPortIndex, bitmask);
    if (!mapping) return false;

    mRawPress.End();

    // The edited mapping goes before the new one is added: if both have the same id, clearing
    // later would remove the new entry and its record.
    if (!id.empty()) ClearButtonMapping(id);
    AddButtonMapping(mapping);
    mapping->SaveToConfig();
    SaveButtonMappingIdsToConfig();
    MappingServices::MarkPortConfigured(mPortIndex);
    return true;
}

bool ControllerButton::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    if (mRawPress.TakeKeyboardEvent(eventType, scancode)) return true;
    // An all-keys-up (focus loss) must release every key of the button, not only the first mapping
    // that accepts it; other events stop at the first mapping that takes them.
    const bool releaseAll = eventType == KbEventType::AllKeysUp;
    bool result = false;
    // The loop runs over a copy whose shared_ptrs keep the mappings alive, so a handler that
    // changes mButtonMappings cannot invalidate it.
    const auto mappings = mButtonMappings;
    for (const auto& [id, mapping] : mappings) {
        if (mapping->GetMappingType() != MappingType::Keyboard) continue;
        const auto keyboard = std::dynamic_pointer_cast<KeyboardKeyToButtonMapping>(mapping);
        if (!keyboard || (result && !releaseAll)) continue;
        // The call stands left of || so that it runs even when result is already true, which
        // releaseAll relies on.
        result = keyboard->ProcessKeyboardEvent(eventType, scancode) || result;
    }
    return result;
}

bool ControllerButton::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (mRawPress.TakeMouseButtonEvent(isPressed, button)) return true;
    bool result = false;
    const auto mappings = mButtonMappings;
    // The map has no fixed order, so it is not defined which of two mappings for the same mouse
    // button is asked first.
    for (const auto& [id, mapping] : mappings) {
        if (result) break;
        if (mapping->GetMappingType() != MappingType::Mouse) continue;
        const auto mouse = std::dynamic_pointer_cast<MouseButtonToButtonMapping>(mapping);
        if (mouse) result = mouse->ProcessMouseButtonEvent(isPressed, button);
    }
    return result;
}

}  // namespace Vorn
