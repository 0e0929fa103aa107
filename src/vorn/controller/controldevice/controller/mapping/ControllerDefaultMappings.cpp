/*
 * Holds six tables of default bindings, from keyboard keys, SDL buttons and SDL axis directions to
 * buttons and stick directions. The constructor passes each table through its setter, and the
 * setters decide what an empty table means: the three button tables are stored as given, while the
 * stick tables either fall back to built-in bindings or keep what they had. The getters hand out
 * copies, so a change to a returned table doesn't reach the stored one.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

namespace Vorn {

ControllerDefaultMappings::ControllerDefaultMappings(
    DefaultKeyboardKeyToButtonMappings keyboardKeyToButton,
    DefaultKeyboardKeyToAxisDirectionMappings keyboardKeyToAxisDirection,
    DefaultSDLButtonToButtonMappings sdlButtonToButton,
    DefaultSDLButtonToAxisDirectionMappings sdlButtonToAxisDirection,
    DefaultSDLAxisDirectionToButtonMappings sdlAxisDirectionToButton,
    DefaultSDLAxisDirectionToAxisDirectionMappings sdlAxisDirectionToAxisDirection) {
    // Qualified calls: a subclass's overrides run from its own constructor, not from here.
    ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(std::move(keyboardKeyToButton));
    // An empty table here still ends up with bindings, because the setter fills in its own.
    ControllerDefaultMappings::SetDefaultKeyboardKeyToAxisDirectionMappings(std::move(keyboardKeyToAxisDirection));
    ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(std::move(sdlButtonToButton));
    ControllerDefaultMappings::SetDefaultSDLButtonToAxisDirectionMappings(std::move(sdlButtonToAxisDirection));
    ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(std::move(sdlAxisDirectionToButton));
    ControllerDefaultMappings::SetDefaultSDLAxisDirectionToAxisDirectionMappings(
        std::move(sdlAxisDirectionToAxisDirection));
}

// Six empty tables leave WASD and both SDL sticks bound to stick directions, and no button bound
// to anything.
ControllerDefaultMappings::ControllerDefaultMappings()
    : ControllerDefaultMappings({}, {}, {}, {}, {}, {}) {}

DefaultKeyboardKeyToButtonMappings ControllerDefaultMappings::GetDefaultKeyboardKeyToButtonMappings() {
    return mDefaultKeyboardKeyToButtonMappings;
}

DefaultKeyboardKeyToAxisDirectionMappings ControllerDefaultMappings::GetDefaultKeyboardKeyToAxisDirectionMappings() {
    return mDefaultKeyboardKeyToAxisDirectionMappings;
}

DefaultSDLButtonToButtonMappings ControllerDefaultMappings::GetDefaultSDLButtonToButtonMappings() {
    return mDefaultSDLButtonToButtonMappings;
}

DefaultSDLButtonToAxisDirectionMappings ControllerDefaultMappings::GetDefaultSDLButtonToAxisDirectionMappings() {
    return mDefaultSDLButtonToAxisDirectionMappings;
}

DefaultSDLAxisDirectionToButtonMappings ControllerDefaultMappings::GetDefaultSDLAxisDirectionToButtonMappings() {
    return mDefaultSDLAxisDirectionToButtonMappings;
}

DefaultSDLAxisDirectionToAxisDirectionMappings
ControllerDefaultMappings::GetDefaultSDLAxisDirectionToAxisDirectionMappings() {
    return mDefaultSDLAxisDirectionToAxisDirectionMappings;
}

// An empty table is stored too and clears the earlier bindings; this class has no button defaults
// to fall back on.
void ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(DefaultKeyboardKeyToButtonMappings table) {
    mDefaultKeyboardKeyToButtonMappings = std::move(table);
}

void ControllerDefaultMappings::SetDefaultKeyboardKeyToAxisDirectionMappings(
    DefaultKeyboardKeyToAxisDirectionMappings table) {
    // Only a wholly empty table brings in the built-in keys. A table with just a right stick entry
    // replaces everything, and the left stick then has no keys.
    if (!table.empty()) {
        mDefaultKeyboardKeyToAxisDirectionMappings = std::move(table);
        return;
    }
    // WASD on the left stick; the right stick's entry, if any, stays.
    mDefaultKeyboardKeyToAxisDirectionMappings[StickIndex::LeftStick] = {
        {Direction::Left, KbScancode::A},
        {Direction::Right, KbScancode::D},
        {Direction::Up, KbScancode::W},
        {Direction::Down, KbScancode::S},
    };
}

void ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(DefaultSDLButtonToButtonMappings table) {
    mDefaultSDLButtonToButtonMappings = std::move(table);
}

void ControllerDefaultMappings::SetDefaultSDLButtonToAxisDirectionMappings(
    DefaultSDLButtonToAxisDirectionMappings table) {
    // Empty input changes nothing here, so this setter can't be used to clear the table.
    if (table.empty()) return;
    mDefaultSDLButtonToAxisDirectionMappings = std::move(table);
}

void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(
    DefaultSDLAxisDirectionToButtonMappings table) {
    // Unlike the stick tables, an empty one replaces the current bindings.
    mDefaultSDLAxisDirectionToButtonMappings = std::move(table);
}

void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToAxisDirectionMappings(
    DefaultSDLAxisDirectionToAxisDirectionMappings table) {
    // A non-empty table replaces both sticks at once, even when it names only one of them.
    if (!table.empty()) {
        mDefaultSDLAxisDirectionToAxisDirectionMappings = std::move(table);
        return;
    }
    // Each entry pairs an SDL axis with the sign that counts as that direction. SDL's vertical
    // axes grow downwards, so Up takes -1 and Down takes 1.
    mDefaultSDLAxisDirectionToAxisDirectionMappings[StickIndex::LeftStick] = {
        {Direction::Left, {SDL_CONTROLLER_AXIS_LEFTX, -1}},
        {Direction::Right, {SDL_CONTROLLER_AXIS_LEFTX, 1}},
        {Direction::Up, {SDL_CONTROLLER_AXIS_LEFTY, -1}},
        {Direction::Down, {SDL_CONTROLLER_AXIS_LEFTY, 1}},
    };
    // Both sticks are written in the fallback, so no earlier entry for either one survives it.
    mDefaultSDLAxisDirectionToAxisDirectionMappings[StickIndex::RightStick] = {
        {Direction::Left, {SDL_CONTROLLER_AXIS_RIGHTX, -1}},
        {Direction::Right, {SDL_CONTROLLER_AXIS_RIGHTX, 1}},
        {Direction::Up, {SDL_CONTROLLER_AXIS_RIGHTY, -1}},
        {Direction::Down, {SDL_CONTROLLER_AXIS_RIGHTY, 1}},
    };
}

}  // namespace Vorn
