/*
 * Supplies this title's default button bindings on top of the general default tables. The three
 * button setters put a title table in place of an empty one and hand the result to the base class,
 * which stores it. Stick bindings are left to the base class and its own fallbacks. The
 * constructor calls the setters again in its body, because the base constructor runs only its own
 * versions.
 */
#include "vorn/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"

#include <utility>

namespace Quarrow::Legacy {

namespace {

using Vorn::KbScancode;

// Each key is a button's bitmask and each value a set of inputs bound to it, here one key apiece.
// All 14 masks used in this file appear in this table.
Vorn::DefaultKeyboardKeyToButtonMappings TitleKeyboardKeyToButton() {
    return {
        {0x8000, {KbScancode::X}},          {0x4000, {KbScancode::C}},         {0x0020, {KbScancode::E}},
        {0x0010, {KbScancode::R}},          {0x2000, {KbScancode::Z}},         {0x1000, {KbScancode::Space}},
        {0x0008, {KbScancode::ArrowUp}},    {0x0004, {KbScancode::ArrowDown}}, {0x0002, {KbScancode::ArrowLeft}},
        {0x0001, {KbScancode::ArrowRight}}, {0x0800, {KbScancode::T}},         {0x0400, {KbScancode::G}},
        {0x0200, {KbScancode::F}},          {0x0100, {KbScancode::H}},
    };
}

// R, Z and the C buttons come from the triggers and the right stick instead.
Vorn::DefaultSDLButtonToButtonMappings TitleSDLButtonToButton() {
    // These 8 masks and the 6 in the axis table below don't overlap, and together they cover the
    // same 14 as the keyboard.
    return {
        {0x8000, {SDL_CONTROLLER_BUTTON_A}},         {0x4000, {SDL_CONTROLLER_BUTTON_B}},
        {0x0020, {SDL_CONTROLLER_BUTTON_LEFTSHOULDER}}, {0x1000, {SDL_CONTROLLER_BUTTON_START}},
        {0x0800, {SDL_CONTROLLER_BUTTON_DPAD_UP}},   {0x0400, {SDL_CONTROLLER_BUTTON_DPAD_DOWN}},
        {0x0200, {SDL_CONTROLLER_BUTTON_DPAD_LEFT}}, {0x0100, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT}},
    };
}

Vorn::DefaultSDLAxisDirectionToButtonMappings TitleSDLAxisDirectionToButton() {
    // Triggers rest at zero and move only upwards in SDL, so they need just the positive
    // direction. The right stick uses both signs of its two axes, one button for each.
    return {
        {0x0010, {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1}}}, {0x2000, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}},
        {0x0008, {{SDL_CONTROLLER_AXIS_RIGHTY, -1}}},      {0x0004, {{SDL_CONTROLLER_AXIS_RIGHTY, 1}}},
        {0x0002, {{SDL_CONTROLLER_AXIS_RIGHTX, -1}}},      {0x0001, {{SDL_CONTROLLER_AXIS_RIGHTX, 1}}},
    };
}

}  // namespace

// The button tables go to the base as copies because the body still needs them; moving them there
// would leave them empty, and the title defaults would then replace the caller's bindings. The
// stick tables are used once and can be moved.
ControllerDefaultMappings::ControllerDefaultMappings(
    Vorn::DefaultKeyboardKeyToButtonMappings keyboardKeyToButton,
    Vorn::DefaultKeyboardKeyToAxisDirectionMappings keyboardKeyToAxisDirection,
    Vorn::DefaultSDLButtonToButtonMappings sdlButtonToButton,
    Vorn::DefaultSDLButtonToAxisDirectionMappings sdlButtonToAxisDirection,
    Vorn::DefaultSDLAxisDirectionToButtonMappings sdlAxisDirectionToButton,
    Vorn::DefaultSDLAxisDirectionToAxisDirectionMappings sdlAxisDirectionToAxisDirection)
    : Vorn::ControllerDefaultMappings(keyboardKeyToButton, std::move(keyboardKeyToAxisDirection), sdlButtonToButton,
                                      std::move(sdlButtonToAxisDirection), sdlAxisDirectionToButton,
                                      std::move(sdlAxisDirectionToAxisDirection)) {
    SetDefaultKeyboardKeyToButtonMappings(std::move(keyboardKeyToButton));
    SetDefaultSDLButtonToButtonMappings(std::move(sdlButtonToButton));
    SetDefaultSDLAxisDirectionToButtonMappings(std::move(sdlAxisDirectionToButton));
}

// All tables empty: buttons come from the title tables, sticks from the base class fallbacks.
ControllerDefaultMappings::ControllerDefaultMappings() : ControllerDefaultMappings({}, {}, {}, {}, {}, {}) {}

// The emptiness test runs before the move, so the table is moved from only when it has entries.
// Passing an empty table therefore restores the title's keys and can't unbind them.
void ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(Vorn::DefaultKeyboardKeyToButtonMappings table) {
    Vorn::ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings(table.empty() ? TitleKeyboardKeyToButton()
                                                                                        : std::move(table));
}

void ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(Vorn::DefaultSDLButtonToButtonMappings table) {
    Vorn::ControllerDefaultMappings::SetDefaultSDLButtonToButtonMappings(table.empty() ? TitleSDLButtonToButton()
                                                                                      : std::move(table));
}

void ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(
    Vorn::DefaultSDLAxisDirectionToButtonMappings table) {
    Vorn::ControllerDefaultMappings::SetDefaultSDLAxisDirectionToButtonMappings(
        table.empty() ? TitleSDLAxisDirectionToButton() : std::move(table));
}

}  // namespace Quarrow::Legacy
