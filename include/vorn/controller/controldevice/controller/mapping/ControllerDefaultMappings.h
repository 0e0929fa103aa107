#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <SDL2/SDL_gamecontroller.h>

#include "vorn/controller/ControllerVocabulary.h"

namespace Vorn {

using DefaultKeyboardKeyToButtonMappings = std::unordered_map<uint32_t, std::unordered_set<KbScancode>>;
using DefaultKeyboardKeyToAxisDirectionMappings =
    std::unordered_map<StickIndex, std::vector<std::pair<Direction, KbScancode>>>;
using DefaultSDLButtonToButtonMappings = std::unordered_map<uint32_t, std::unordered_set<SDL_GameControllerButton>>;
using DefaultSDLButtonToAxisDirectionMappings =
    std::unordered_map<StickIndex, std::vector<std::pair<Direction, SDL_GameControllerButton>>>;
// Axis direction: -1 the negative half of the axis, +1 the positive half.
using DefaultSDLAxisDirectionToButtonMappings =
    std::unordered_map<uint32_t, std::vector<std::pair<SDL_GameControllerAxis, int32_t>>>;
using DefaultSDLAxisDirectionToAxisDirectionMappings =
    std::unordered_map<StickIndex, std::vector<std::pair<Direction, std::pair<SDL_GameControllerAxis, int32_t>>>>;

// The host inputs that drive controller buttons and stick directions when a controller gets its
// default mappings. An empty table does not always mean "none": the keyboard stick table falls back
// to WASD on the left stick, the SDL stick table to both sticks on their axes, and an empty SDL
// button-to-stick table keeps what is stored.
class ControllerDefaultMappings {
public:
    ControllerDefaultMappings(DefaultKeyboardKeyToButtonMappings keyboardKeyToButton,
                              DefaultKeyboardKeyToAxisDirectionMappings keyboardKeyToAxisDirection,
                              DefaultSDLButtonToButtonMappings sdlButtonToButton,
                              DefaultSDLButtonToAxisDirectionMappings sdlButtonToAxisDirection,
                              DefaultSDLAxisDirectionToButtonMappings sdlAxisDirectionToButton,
                              DefaultSDLAxisDirectionToAxisDirectionMappings sdlAxisDirectionToAxisDirection);
    ControllerDefaultMappings();

    DefaultKeyboardKeyToButtonMappings GetDefaultKeyboardKeyToButtonMappings();
    DefaultKeyboardKeyToAxisDirectionMappings GetDefaultKeyboardKeyToAxisDirectionMappings();
    DefaultSDLButtonToButtonMappings GetDefaultSDLButtonToButtonMappings();
    DefaultSDLButtonToAxisDirectionMappings GetDefaultSDLButtonToAxisDirectionMappings();
    DefaultSDLAxisDirectionToButtonMappings GetDefaultSDLAxisDirectionToButtonMappings();
    DefaultSDLAxisDirectionToAxisDirectionMappings GetDefaultSDLAxisDirectionToAxisDirectionMappings();

    virtual void SetDefaultKeyboardKeyToButtonMappings(DefaultKeyboardKeyToButtonMappings table);
    virtual void SetDefaultKeyboardKeyToAxisDirectionMappings(DefaultKeyboardKeyToAxisDirectionMappings table);
    virtual void SetDefaultSDLButtonToButtonMappings(DefaultSDLButtonToButtonMappings table);
    virtual void SetDefaultSDLButtonToAxisDirectionMappings(DefaultSDLButtonToAxisDirectionMappings table);
    virtual void SetDefaultSDLAxisDirectionToButtonMappings(DefaultSDLAxisDirectionToButtonMappings table);
    virtual void SetDefaultSDLAxisDirectionToAxisDirectionMappings(DefaultSDLAxisDirectionToAxisDirectionMappings table);

    // Not virtual: the deck holds the tables through a shared pointer made for the concrete type.
    ~ControllerDefaultMappings() = default;

private:
    DefaultKeyboardKeyToButtonMappings mDefaultKeyboardKeyToButtonMappings;
    DefaultKeyboardKeyToAxisDirectionMappings mDefaultKeyboardKeyToAxisDirectionMappings;
    DefaultSDLButtonToButtonMappings mDefaultSDLButtonToButtonMappings;
    DefaultSDLButtonToAxisDirectionMappings mDefaultSDLButtonToAxisDirectionMappings;
    DefaultSDLAxisDirectionToButtonMappings mDefaultSDLAxisDirectionToButtonMappings;
    DefaultSDLAxisDirectionToAxisDirectionMappings mDefaultSDLAxisDirectionToAxisDirectionMappings;
};

}  // namespace Vorn
