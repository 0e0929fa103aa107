/*
 * Gives the mappings one place to reach the control deck, the console variables, the device
 * settings and the GUI. Each lookup starts again from the current context and checks the links on
 * the way, so callers get a neutral answer while a part is absent. Record fields are read and
 * written under a joined key; setting or clearing one doesn't save, so a group of changes needs
 * one SaveVariables at its end. MarkPortConfigured does its own saving.
 */
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"

#include <imgui.h>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vorn/controller/physicaldevice/SdlControllerFeatures.h"
#include "vorn/utils/StringHelper.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn::MappingServices {

namespace {

// Stands in for both the stick and the trigger threshold when the deck or its settings are absent.
constexpr int32_t kDefaultThresholdPercentage = 25;

// A borrowed pointer: the object behind it must outlive its use here, or be withdrawn with
// UseControllerFeatures(nullptr).
const Quarrow::Input::SdlControllerFeatures* gControllerFeatures = nullptr;

// For example, "rec" and "Stick" give "rec.Stick".
std::string FieldName(const std::string& recordKey, const char* field) { return recordKey + "." + field; }

}  // namespace

// Looked up on each call and not cached, so a context created or replaced later is picked up.
std::shared_ptr<ControlDeck> Deck() {
    Context* context = Context::GetRawInstance();
    return context ? context->GetControlDeck() : nullptr;
}

std::shared_ptr<ConsoleVariable> Variables() {
    Context* context = Context::GetRawInstance();
    return context ? context->GetConsoleVariables() : nullptr;
}

std::shared_ptr<ControllerDefaultMappings> DefaultMappings() {
    const auto deck = Deck();
    return deck ? deck->GetControllerDefaultMappings() : nullptr;
}

// Without a deck the test stops at the null pointer and answers false, so input passes.
bool GamepadBlocked() {
    const auto deck = Deck();
    return deck && deck->GamepadGameInputBlocked();
}

bool KeyboardBlocked() {
    const auto deck = Deck();
    return deck && deck->KeyboardGameInputBlocked();
}

bool MouseBlocked() {
    const auto deck = Deck();
    return deck && deck->MouseGameInputBlocked();
}

// An empty map covers both a missing manager and a port without controllers; callers can loop over
// it without a check of their own.
std::unordered_map<int32_t, SDL_GameController*> PortGamepads(uint8_t portIndex) {
    const auto deck = Deck();
    const auto manager = deck ? deck->GetConnectedPhysicalDeviceManager() : nullptr;
    if (!manager) return {};
    return manager->GetConnectedSDLGamepadsForPort(portIndex);
}

int32_t StickAxisThresholdPercentage() {
    const auto deck = Deck();
    const auto settings = deck ? deck->GetGlobalSDLDeviceSettings() : nullptr;
    return settings ? settings->GetStickAxisThresholdPercentage() : kDefaultThresholdPercentage;
}

int32_t TriggerAxisThresholdPercentage() {
    const auto deck = Deck();
    const auto settings = deck ? deck->GetGlobalSDLDeviceSettings() : nullptr;
    return settings ? settings->GetTriggerAxisThresholdPercentage() : kDefaultThresholdPercentage;
}

// The reference may stop being valid when the object set through UseControllerFeatures goes away,
// so fetch it again for each use.
const Quarrow::Input::SdlControllerFeatures& ControllerFeatures() {
    return gControllerFeatures ? *gControllerFeatures : Quarrow::Input::SystemSdlControllerFeatures();
}

void UseControllerFeatures(const Quarrow::Input::SdlControllerFeatures* features) { gControllerFeatures = features; }

// Without console variables the value is dropped silently; the other setters and ClearRecordField
// do the same. The joined name is a temporary that lives until the call returns.
void SetRecordString(const std::string& recordKey, const char* field, const char* value) {
    if (const auto variables = Variables()) variables->SetString(FieldName(recordKey, field).c_str(), value);
}

void SetRecordInteger(const std::string& recordKey, const char* field, int32_t value) {
    if (const auto variables = Variables()) variables->SetInteger(FieldName(recordKey, field).c_str(), value);
}

void SetRecordFloat(const std::string& recordKey, const char* field, float value) {
    if (const auto variables = Variables()) variables->SetFloat(FieldName(recordKey, field).c_str(), value);
}

void SetRecordColor(const std::string& recordKey, const char* field, Color_RGB8 value) {
    if (const auto variables = Variables()) variables->SetColor24(FieldName(recordKey, field).c_str(), value);
}

void ClearRecordField(const std::string& recordKey, const char* field) {
    if (const auto variables = Variables()) variables->ClearVariable(FieldName(recordKey, field).c_str());
}

// The default serves both a missing store and, through GetString, a missing field. It must not be
// null, because a std::string is built from it when there is no store.
std::string GetRecordString(const std::string& recordKey, const char* field, const char* defaultValue) {
    const auto variables = Variables();
    if (!variables) return defaultValue;
    return variables->GetString(FieldName(recordKey, field).c_str(), defaultValue);
}

int32_t GetRecordInteger(const std::string& recordKey, const char* field, int32_t defaultValue) {
    const auto variables = Variables();
    if (!variables) return defaultValue;
    return variables->GetInteger(FieldName(recordKey, field).c_str(), defaultValue);
}

float GetRecordFloat(const std::string& recordKey, const char* field, float defaultValue) {
    const auto variables = Variables();
    if (!variables) return defaultValue;
    return variables->GetFloat(FieldName(recordKey, field).c_str(), defaultValue);
}

// Follows the same pattern as the other getters: the default comes back unchanged when there is no
// store.
Color_RGB8 GetRecordColor(const std::string& recordKey, const char* field, Color_RGB8 defaultValue) {
    const auto variables = Variables();
    if (!variables) return defaultValue;
    return variables->GetColor24(FieldName(recordKey, field).c_str(), defaultValue);
}

void SaveVariables() {
    if (const auto variables = Variables()) variables->Save();
}

void MarkPortConfigured(uint8_t portIndex) {
    if (const auto variables = Variables()) {
        // Ports count from 0 in code and from 1 in the key, so port 0 sets
        // ".Controllers.Port1.HasConfig".
        variables->SetInteger(StringHelper::Sprintf(".Controllers.Port%d.HasConfig", portIndex + 1).c_str(), 1);
        variables->Save();
    }
}

bool MouseOverBindingPopup() {
    // The GUI's hover questions need a live ImGui context.
    if (ImGui::GetCurrentContext() == nullptr) return false;
    // Context, window and GUI are checked in turn; a missing one ends in a null gui and the answer
    // false.
    Context* context = Context::GetRawInstance();
    const auto window = context ? context->GetWindow() : nullptr;
    const auto gui = window ? window->GetGui() : nullptr;
    // The item test comes first, so hovering a widget inside the popup doesn't count as hovering
    // the popup itself.
    return gui && !gui->IsMouseOverAnyGuiItem() && gui->IsMouseOverActivePopup();
}

}  // namespace Vorn::MappingServices
