/*
 * Checks how SDL gamepad and mouse wheel mappings turn device state into button bits and stick
 * values. The tests set that state through virtual pads or the fixture's Wheel helper, then read a
 * mapping through UpdatePad or GetNormalizedAxisDirectionValue. Tests that use SDL start it and
 * attach their pads before Refresh, and read the mappings after it. The last two tests need no
 * pad: they pin the names, the identifiers and the records written to the configuration.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "controller_mapping_test_support.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vorn/window/gui/Gui.h"
#include "vorn/window/gui/GuiMenuBar.h"

namespace {

using Vorn::Direction;
using Vorn::StickIndex;
using Vorn::WheelDirection;

// Stub that draws nothing. Installed as the window's menu bar while .ControlNav is 1, it brings
// about the state in which GamepadGameInputBlocked returns true.
class ShownMenuBar : public Vorn::GuiMenuBar {
public:
    ShownMenuBar() : Vorn::GuiMenuBar(true) {}
    void Draw() override {}
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

using SDLWheelMappingTest = controller_test::MappingTest;

// Starts from an empty word, so the result holds what this one mapping sets. UpdatePad adds bits
// to the word it is given.
uint32_t Pad(Vorn::ControllerButtonMapping& mapping) {
    uint32_t pad = 0;
    mapping.UpdatePad(pad);
    return pad;
}

// Reads one axis through mappings of direction 1, -1 and 0. Strict means that a value has to
// exceed the threshold; reaching it does not press the button.
TEST_F(SDLWheelMappingTest, AxisThresholdsAreStrictAndTriggersHaveNoNegativeHalf) {
    ASSERT_TRUE(StartSDL());
    controller_test::VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    // Has to be fatal: with no pad on port 0, the expectations of 0 further down would pass
    // without testing anything.
    ASSERT_EQ(deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).size(), 1u);

    Vorn::SDLAxisDirectionToButtonMapping positive(0, 0x1, SDL_CONTROLLER_AXIS_LEFTX, 1);
    Vorn::SDLAxisDirectionToButtonMapping negative(0, 0x2, SDL_CONTROLLER_AXIS_LEFTX, -1);
    // A trigger read through the game controller API runs from 0 to 32767, so a mapping for its
    // negative half has nothing to react to.
    Vorn::SDLAxisDirectionToButtonMapping trigger(0, 0x4, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1);
    Vorn::SDLAxisDirectionToButtonMapping noDirection(0, 0x8, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // 25 % of 32767 is 8191.75.
    const struct {
        // 8191 stays under the threshold of 8191.75 and 8192 passes it; the negative half switches
        // between -8191 and -8192 in the same way.
        Sint16 value;
        uint32_t positive;
        uint32_t negative;
    } cases[] = {
        {0, 0, 0}, {8191, 0, 0}, {8192, 0x1, 0}, {32767, 0x1, 0}, {-8191, 0, 0}, {-8192, 0, 0x2}, {-32768, 0, 0x2},
    };
    for (const auto& test : cases) {
        pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, test.value);
        EXPECT_EQ(Pad(positive), test.positive) << test.value;
        EXPECT_EQ(Pad(negative), test.negative) << test.value;
        EXPECT_EQ(Pad(noDirection), 0u) << test.value;
    }
    for (const Sint16 raw : {-32768, 0, 32767}) {
        // Sets the raw joystick axis, which is signed even for a trigger. The explicit update lets
        // the game controller state pick up the new value before it is read.
        SDL_JoystickSetVirtualAxis(pad.Joystick(), SDL_CONTROLLER_AXIS_TRIGGERLEFT, raw);
        SDL_GameControllerUpdate();
        EXPECT_EQ(Pad(trigger), 0u) << raw;
    }

    // Threshold 0: any positive value, never 0.
    deck_->GetGlobalSDLDeviceSettings()->SetStickAxisThresholdPercentage(0);
    // At threshold 0 the smallest step decides: 0 gives no press, 1 sets 0x1. Comparing with >=
    // would hold the button down on a stick at rest.
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(Pad(positive), 0u);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 1);
    EXPECT_EQ(Pad(positive), 0x1u);
}

// Both pads serve port 0 and push the same axis in opposite directions. Each mapping has to find
// the pad that moves its way; adding the two axes would give -10000 and lose the Down direction.
TEST_F(SDLWheelMappingTest, TwoControllersOnOnePort) {
    ASSERT_TRUE(StartSDL());
    controller_test::VirtualPad first;
    controller_test::VirtualPad second;
    ASSERT_TRUE(first.Attached() && second.Attached()) << SDL_GetError();
    Refresh();
    ASSERT_EQ(deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).size(), 2u);
    first.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 10000);
    second.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, -20000);

    Vorn::SDLAxisDirectionToAxisDirectionMapping down(0, StickIndex::RightStick, Direction::Down,
                                                      SDL_CONTROLLER_AXIS_RIGHTY, 1);
    Vorn::SDLAxisDirectionToAxisDirectionMapping up(0, StickIndex::RightStick, Direction::Up,
                                                    SDL_CONTROLLER_AXIS_RIGHTY, -1);
    // The share of full deflection is scaled to 85: 10000 * 85 / 32767 is about 25.94, and -20000
    // on the other pad gives about 51.88. The negative half yields a positive magnitude too.
    EXPECT_FLOAT_EQ(down.GetNormalizedAxisDirectionValue(), 10000.0f * 85.0f / 32767.0f);
    EXPECT_NEAR(down.GetNormalizedAxisDirectionValue(), 25.94, 0.01);
    EXPECT_NEAR(up.GetNormalizedAxisDirectionValue(), 51.88, 0.01);
    Vorn::SDLAxisDirectionToButtonMapping downButton(0, 0x10, SDL_CONTROLLER_AXIS_RIGHTY, 1);
    Vorn::SDLAxisDirectionToButtonMapping upButton(0, 0x20, SDL_CONTROLLER_AXIS_RIGHTY, -1);
    EXPECT_EQ(Pad(downButton), 0x10u);
    EXPECT_EQ(Pad(upButton), 0x20u);

    // Full scale: exactly 85 on the positive half, slightly more on the negative one.
    first.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    second.SetAxis(SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    // Exact comparison works because 32767 * 85 = 2785195 fits a float without rounding. The
    // negative half reaches 32768 * 85 / 32767, so 85 is not a hard upper bound for callers.
    EXPECT_EQ(down.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_NEAR(up.GetNormalizedAxisDirectionValue(), 85.0026, 0.0001);

    Vorn::SDLButtonToButtonMapping button(0, 0x40, SDL_CONTROLLER_BUTTON_X);
    Vorn::SDLButtonToAxisDirectionMapping buttonStick(0, StickIndex::LeftStick, Direction::Left,
                                                      SDL_CONTROLLER_BUTTON_X);
    // The button is up on both pads here and then goes down on the second alone, which is enough.
    // Its stick value jumps from 0 to the full 85.
    EXPECT_EQ(Pad(button), 0u);
    EXPECT_EQ(buttonStick.GetNormalizedAxisDirectionValue(), 0.0f);
    second.SetButton(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(Pad(button), 0x40u);
    EXPECT_EQ(buttonStick.GetNormalizedAxisDirectionValue(), 85.0f);
}

TEST_F(SDLWheelMappingTest, GamepadBlockingSilencesSDLMappingsButNotTheWheel) {
    ASSERT_TRUE(StartSDL());
    controller_test::VirtualPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    MouseOverGame();
    Wheel(0, 1);

    Vorn::SDLButtonToButtonMapping button(0, 0x1, SDL_CONTROLLER_BUTTON_A);
    Vorn::SDLAxisDirectionToButtonMapping axisButton(0, 0x2, SDL_CONTROLLER_AXIS_LEFTY, 1);
    Vorn::SDLButtonToAxisDirectionMapping buttonStick(0, StickIndex::LeftStick, Direction::Up, SDL_CONTROLLER_BUTTON_A);
    Vorn::SDLAxisDirectionToAxisDirectionMapping axisStick(0, StickIndex::LeftStick, Direction::Down,
                                                           SDL_CONTROLLER_AXIS_LEFTY, 1);
    Vorn::MouseWheelToButtonMapping wheelButton(0, 0x4, WheelDirection::UP);
    Vorn::MouseWheelToAxisDirectionMapping wheelStick(0, StickIndex::RightStick, Direction::Up, WheelDirection::UP);
    // Puts three button bits and three stick states into one tuple. Reading does not use up the
    // wheel motion, so the single Wheel call above serves each read.
    const auto read = [&] {
        uint32_t word = 0;
        button.UpdatePad(word);
        axisButton.UpdatePad(word);
        wheelButton.UpdatePad(word);
        return std::make_tuple(word, buttonStick.GetNormalizedAxisDirectionValue() > 0,
                               axisStick.GetNormalizedAxisDirectionValue() > 0,
                               wheelStick.GetNormalizedAxisDirectionValue() > 0);
    };
    EXPECT_EQ(read(), std::make_tuple(0x7u, true, true, true));

    // The menu bar shown with controller navigation on blocks the gamepad only.
    window_->GetGui()->SetMenuBar(std::make_shared<ShownMenuBar>());
    variables_->SetInteger(".ControlNav", 1);
    ASSERT_TRUE(deck_->GamepadGameInputBlocked());
    ASSERT_FALSE(deck_->MouseGameInputBlocked());
    EXPECT_EQ(read(), std::make_tuple(0x4u, false, false, true));

    // The mouse away from the game window blocks the wheel only.
    variables_->SetInteger(".ControlNav", 0);
    // Navigation was switched off first; otherwise the gamepad would still be blocked and the
    // expected 0x1 | 0x2 = 0x3 could not appear.
    MouseOverPopup();
    EXPECT_EQ(read(), std::make_tuple(0x3u, true, true, false));
}

// Contrasts two ways of reading the wheel: button mappings follow the motion of the current frame,
// axis mappings follow the buffer and stay deflected for a while after it.
TEST_F(SDLWheelMappingTest, WheelMappingsFollowTheFrameAndTheBuffer) {
    MouseOverGame();
    Vorn::MouseWheelToButtonMapping left(0, 0x1, WheelDirection::LEFT);
    Vorn::MouseWheelToButtonMapping up(0, 0x2, WheelDirection::UP);
    Vorn::MouseWheelToButtonMapping down(0, 0x4, WheelDirection::DOWN);
    Vorn::MouseWheelToButtonMapping none(0, 0x8, WheelDirection::NONE);
    Vorn::MouseWheelToButtonMapping unknown(0, 0x10, WheelDirection::UNKNOWN);
    Vorn::MouseWheelToButtonMapping outOfRange(0, 0x20, static_cast<WheelDirection>(9));
    const auto read = [&] {
        uint32_t word = 0;
        for (auto* mapping : {&left, &up, &down, &none, &unknown, &outOfRange}) mapping->UpdatePad(word);
        return word;
    };
    // A diagonal flick presses both directions in its frame only; a mapping without a direction
    // never presses, also in the frames the wheel is still.
    Wheel(-1, 1);
    EXPECT_EQ(read(), 0x3u);
    Wheel(0, 0);
    EXPECT_EQ(read(), 0x0u);
    Wheel(0, -2);
    EXPECT_EQ(read(), 0x4u);

    // The flick of -2 is still in the vertical buffer, which outlives this test's mappings, so it
    // has to be emptied before frames are counted.
    DrainWheel();
    Vorn::MouseWheelToAxisDirectionMapping stick(0, StickIndex::LeftStick, Direction::Right, WheelDirection::RIGHT);
    Vorn::MouseWheelToAxisDirectionMapping stickNone(0, StickIndex::LeftStick, Direction::Left, WheelDirection::NONE);
    Wheel(2, 0);
    std::vector<float> held;
    for (int frame = 0; frame < 4; ++frame) {
        // Recorded before the wheel advances, so the reads see the buffer at 2, 1, 0 and 0. Both 2
        // and 1 give the full 85: the buffer sets how long the stick is held, not how far.
        held.push_back(stick.GetNormalizedAxisDirectionValue());
        EXPECT_EQ(stickNone.GetNormalizedAxisDirectionValue(), 0.0f);
        Wheel(0, 0);
    }
    // The buffered 2 runs out one step per frame: held while above 0.
    EXPECT_EQ(held, (std::vector<float>{85, 85, 0, 0}));
}

TEST_F(SDLWheelMappingTest, NamesIdentifiersAndTypes) {
    // Indices without a name of their own, above or below the known range, fall back to B and the
    // number, such as B20 and B-1.
    const std::pair<int, std::string> buttons[] = {
        {0, "A"},  {3, "Y"},   {4, "View"},  {5, "Xbox"}, {6, "\xEF\x83\x89"}, {7, "LS"},
        {10, "RB"}, {11, "D-Pad \xEF\x81\xA2"}, {12, "D-Pad \xEF\x81\xA3"}, {13, "D-Pad \xEF\x81\xA0"},
        {14, "D-Pad \xEF\x81\xA1"}, {15, "Share"}, {16, "P1"}, {19, "P4"}, {20, "B20"}, {-1, "B-1"},
    };
    for (const auto& [index, name] : buttons) {
        Vorn::SDLButtonToButtonMapping mapping(0, 1, index);
        EXPECT_EQ(mapping.GetPhysicalInputName(), name) << index;
        EXPECT_EQ(mapping.GetGenericButtonName(), "B" + std::to_string(index));
    }
    // Axes 0 to 3 count as sticks, 4 and 5 as triggers, and 6 and -1 as neither. Trigger names
    // carry no direction suffix, and direction 0 takes the suffix of the positive half.
    const struct {
        int axis;
        int direction;
        const char* name;
        bool stick;
        bool trigger;
    } axes[] = {
        {0, -1, "Left Stick \xEF\x81\xA0", true, false},  {0, 1, "Left Stick \xEF\x81\xA1", true, false},
        {1, -1, "Left Stick \xEF\x81\xA2", true, false},  {1, 0, "Left Stick \xEF\x81\xA3", true, false},
        {2, -1, "Right Stick \xEF\x81\xA0", true, false}, {3, 1, "Right Stick \xEF\x81\xA3", true, false},
        {4, -1, "LT", false, true},                       {5, 1, "RT", false, true},
        {6, -1, "Axis 6 \xEF\x81\xA8", false, false},     {-1, 1, "Axis -1 \xEF\x81\xA7", false, false},
    };
    for (const auto& test : axes) {
        Vorn::SDLAxisDirectionToAxisDirectionMapping mapping(0, StickIndex::LeftStick, Direction::Up, test.axis,
                                                             test.direction);
        EXPECT_EQ(mapping.GetPhysicalInputName(), test.name) << test.axis;
        EXPECT_EQ(mapping.AxisIsStick(), test.stick) << test.axis;
        EXPECT_EQ(mapping.AxisIsTrigger(), test.trigger) << test.axis;
    }
    // Pins the numbers behind the enumerators, 0 to 5, and the name for values past them. These
    // numbers go into identifiers and saved records, where UP is 3.
    for (int direction = 0; direction <= 7; ++direction) {
        Vorn::MouseWheelToButtonMapping mapping(0, 1, static_cast<WheelDirection>(direction));
        const char* names[] = {"VRN_WHEEL_NONE", "WheelLeft",         "WheelRight", "WheelUp",
                               "WheelDown",      "VRN_WHEEL_UNKNOWN", "Unknown",    "Unknown"};
        EXPECT_EQ(mapping.GetPhysicalInputName(), names[direction]);
    }

    // Identifiers join port, target and source. Bitmask 0x8000 appears in decimal as B32768, stick
    // and direction as enum numbers, and the axis direction as ADP for 1 or ADN for -1. They are
    // also the keys of the saved records, so a changed format would not match existing files.
    Vorn::SDLButtonToButtonMapping sdlButton(0, 0x8000, 0);
    Vorn::SDLAxisDirectionToButtonMapping sdlAxis(1, 0x10, 5, 1);
    Vorn::MouseWheelToButtonMapping wheel(0, 1, WheelDirection::UP);
    Vorn::SDLAxisDirectionToAxisDirectionMapping axisStick(0, StickIndex::LeftStick, Direction::Up, 1, -1);
    Vorn::SDLButtonToAxisDirectionMapping buttonStick(3, StickIndex::RightStick, Direction::Right, 14);
    Vorn::MouseWheelToAxisDirectionMapping wheelStick(0, StickIndex::RightStick, Direction::Left, WheelDirection::LEFT);
    EXPECT_EQ(sdlButton.GetButtonMappingId(), "P0-B32768-SDLB0");
    EXPECT_EQ(sdlAxis.GetButtonMappingId(), "P1-B16-SDLA5-ADP");
    EXPECT_EQ(wheel.GetButtonMappingId(), "P0-B1-WHEEL3");
    EXPECT_EQ(axisStick.GetAxisDirectionMappingId(), "P0-S0-D2-SDLA1-ADN");
    EXPECT_EQ(buttonStick.GetAxisDirectionMappingId(), "P3-S1-D1-SDLB14");
    EXPECT_EQ(wheelStick.GetAxisDirectionMappingId(), "P0-S1-D0-WHEEL1");
    for (auto* mapping : std::initializer_list<Vorn::ControllerButtonMapping*>{&sdlButton, &sdlAxis}) {
        EXPECT_EQ(mapping->GetMappingType(), Vorn::MappingType::Gamepad);
        EXPECT_EQ(mapping->GetPhysicalDeviceType(), Vorn::PhysicalDeviceType::SDLGamepad);
        EXPECT_EQ(mapping->GetPhysicalDeviceName(), "SDL Gamepad");
    }
    EXPECT_EQ(wheel.GetMappingType(), Vorn::MappingType::Mouse);
    EXPECT_EQ(wheelStick.GetPhysicalDeviceType(), Vorn::PhysicalDeviceType::Mouse);
    EXPECT_EQ(wheelStick.GetPhysicalDeviceName(), "Mouse");
    EXPECT_EQ(buttonStick.GetMappingType(), Vorn::MappingType::Gamepad);
}

// Saves one mapping of each of the six classes, compares the stored JSON with a literal and erases
// them again.
TEST_F(SDLWheelMappingTest, RecordsRoundTripThroughTheConfigurationFile) {
    Vorn::SDLButtonToButtonMapping sdlButton(0, 0x8000, 0);
    Vorn::SDLAxisDirectionToButtonMapping sdlAxis(0, 0x10, 5, -1);
    Vorn::MouseWheelToButtonMapping wheel(0, 1, WheelDirection::UP);
    Vorn::SDLAxisDirectionToAxisDirectionMapping axisStick(0, StickIndex::LeftStick, Direction::Up, 1, -1);
    Vorn::SDLButtonToAxisDirectionMapping buttonStick(0, StickIndex::RightStick, Direction::Right, 14);
    Vorn::MouseWheelToAxisDirectionMapping wheelStick(0, StickIndex::RightStick, Direction::Left, WheelDirection::LEFT);
    sdlButton.SaveToConfig();
    sdlAxis.SaveToConfig();
    wheel.SaveToConfig();
    axisStick.SaveToConfig();
    buttonStick.SaveToConfig();
    wheelStick.SaveToConfig();

    const nlohmann::json saved = SavedVariables()["Controllers"];
    // Whole objects are compared, so a missing, extra or renamed field fails as a wrong value
    // does, while the order of keys does not matter.
    EXPECT_EQ(saved["ButtonMappings"], nlohmann::json::parse(R"({
        "P0-B32768-SDLB0": {"ButtonMappingClass": "SDLButtonToButtonMapping", "Bitmask": 32768,
                            "SDLControllerButton": 0},
        "P0-B16-SDLA5-ADN": {"ButtonMappingClass": "SDLAxisDirectionToButtonMapping", "Bitmask": 16,
                             "SDLControllerAxis": 5, "AxisDirection": -1},
        "P0-B1-WHEEL3": {"ButtonMappingClass": "MouseWheelToButtonMapping", "Bitmask": 1, "WheelDirection": 3}})"));
    EXPECT_EQ(saved["AxisDirectionMappings"], nlohmann::json::parse(R"({
        "P0-S0-D2-SDLA1-ADN": {"AxisDirectionMappingClass": "SDLAxisDirectionToAxisDirectionMapping", "Stick": 0,
                               "Direction": 2, "SDLControllerAxis": 1, "AxisDirection": -1},
        "P0-S1-D1-SDLB14": {"AxisDirectionMappingClass": "SDLButtonToAxisDirectionMapping", "Stick": 1,
                            "Direction": 1, "SDLControllerButton": 14},
        "P0-S1-D0-WHEEL1": {"AxisDirectionMappingClass": "MouseWheelToAxisDirectionMapping", "Stick": 1,
                            "Direction": 0, "WheelDirection": 1}})"));

    for (auto* mapping : std::initializer_list<Vorn::ControllerButtonMapping*>{&sdlButton, &sdlAxis, &wheel}) {
        mapping->EraseFromConfig();
    }
    for (auto* mapping :
         std::initializer_list<Vorn::ControllerAxisDirectionMapping*>{&axisStick, &buttonStick, &wheelStick}) {
        mapping->EraseFromConfig();
    }
    // Erasing has to remove the emptied sections along with the records: not even an empty
    // Controllers object may stay behind.
    EXPECT_FALSE(SavedVariables().contains("Controllers")) << SavedVariables().dump();
}

}  // namespace
