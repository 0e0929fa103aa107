#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <SDL2/SDL_gamecontroller.h>

#include "vorn/utils/Color.h"

namespace Quarrow::Input {
class SdlControllerFeatures;
}  // namespace Quarrow::Input

namespace Vorn {
class ConsoleVariable;
class ControlDeck;
class ControllerDefaultMappings;
}  // namespace Vorn

// What the mappings reach through the framework context on every call. Each answer is safe
// without a context, deck or window: nothing is blocked and no controller is connected.
namespace Vorn::MappingServices {

std::shared_ptr<ControlDeck> Deck();
std::shared_ptr<ConsoleVariable> Variables();
// The deck's default mapping tables; null without a deck.
std::shared_ptr<ControllerDefaultMappings> DefaultMappings();

bool GamepadBlocked();
bool KeyboardBlocked();
bool MouseBlocked();

// A fresh copy of the port's controllers; the handles stay owned by the device manager.
std::unordered_map<int32_t, SDL_GameController*> PortGamepads(uint8_t portIndex);
int32_t StickAxisThresholdPercentage();
int32_t TriggerAxisThresholdPercentage();

// The sensor calls the gyro mappings make; SDL's own unless a test put others in place. Null puts
// SDL's back.
const Quarrow::Input::SdlControllerFeatures& ControllerFeatures();
void UseControllerFeatures(const Quarrow::Input::SdlControllerFeatures* features);

// One field of a record: "<recordKey>.<field>".
void SetRecordString(const std::string& recordKey, const char* field, const char* value);
void SetRecordInteger(const std::string& recordKey, const char* field, int32_t value);
void SetRecordFloat(const std::string& recordKey, const char* field, float value);
void SetRecordColor(const std::string& recordKey, const char* field, Color_RGB8 value);
void ClearRecordField(const std::string& recordKey, const char* field);
std::string GetRecordString(const std::string& recordKey, const char* field, const char* defaultValue);
int32_t GetRecordInteger(const std::string& recordKey, const char* field, int32_t defaultValue);
float GetRecordFloat(const std::string& recordKey, const char* field, float defaultValue);
Color_RGB8 GetRecordColor(const std::string& recordKey, const char* field, Color_RGB8 defaultValue);
void SaveVariables();
// Marks the port as configured by its player (".Controllers.Port<n>.HasConfig" 1) and saves.
void MarkPortConfigured(uint8_t portIndex);

// True when the mouse is over the active popup and over no GUI item, as a binding popup asks.
bool MouseOverBindingPopup();

}  // namespace Vorn::MappingServices
