/*
 * Tests four small mapping classes that turn a keyboard key or mouse button into a pad bit or a
 * stick direction. Events only change a mapping's held state; UpdatePad or
 * GetNormalizedAxisDirectionValue later reports that state as a bit or as 85, unless input is
 * blocked at that moment. The fixture supplies the deck, the GUI mouse position and the
 * configuration, which the last test uses to check identifiers, saved records and their removal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "controller_mapping_test_support.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"

namespace {

using Vorn::Direction;
using Vorn::KbEventType;
using Vorn::KbScancode;
using Vorn::MouseBtn;
using Vorn::StickIndex;

using KeyboardMouseMappingTest = controller_test::MappingTest;

TEST_F(KeyboardMouseMappingTest, KeyEventsFollowTheKeyAndAllKeysUpConcernsEveryKey) {
    Vorn::KeyboardKeyToButtonMapping mapping(0, 0x8000, KbScancode::A);
    // The rows run on one mapping, so each starts from the held state the row before left; a new
    // row in the middle can change what the later ones test.
    const struct {
        KbEventType event;
        KbScancode key;
        bool accepted;
        bool held;
    } steps[] = {
        {KbEventType::KeyDown, KbScancode::S, false, false},
        {KbEventType::KeyDown, KbScancode::A, true, true},
        {KbEventType::KeyDown, KbScancode::A, true, true},   // repeat
        {KbEventType::KeyUp, KbScancode::S, false, true},
        {KbEventType::AllKeysUp, KbScancode::Unknown, true, false},
        {KbEventType::KeyDown, KbScancode::A, true, true},
        {KbEventType::AllKeysUp, KbScancode::S, true, false},  // whatever the scancode
        {KbEventType::KeyDown, KbScancode::A, true, true},
        {KbEventType::KeyUp, KbScancode::A, true, false},
        {static_cast<KbEventType>(7), KbScancode::A, false, false},
    };
    for (const auto& step : steps) {
        // Marks a failure with event and key in one number: event 7 with A, scancode 30, prints
        // 7030.
        SCOPED_TRACE(static_cast<int>(step.event) * 1000 + static_cast<int>(step.key));
        EXPECT_EQ(mapping.ProcessKeyboardEvent(step.event, step.key), step.accepted);
        // Bit 0 stands for input from elsewhere: the mapping must OR its own bit in, giving 0x8001
        // when held, and leave 0x1 alone when not.
        uint32_t pad = 0x1;
        mapping.UpdatePad(pad);
        EXPECT_EQ(pad, step.held ? 0x8001u : 0x1u);
    }
}

TEST_F(KeyboardMouseMappingTest, MouseEventsFollowTheirButtonOnly) {
    MouseOverGame();
    Vorn::MouseButtonToAxisDirectionMapping mapping(0, StickIndex::LeftStick, Direction::Up, MouseBtn::RIGHT);
    EXPECT_FALSE(mapping.ProcessMouseButtonEvent(true, MouseBtn::LEFT));
    EXPECT_EQ(mapping.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_TRUE(mapping.ProcessMouseButtonEvent(true, MouseBtn::RIGHT));
    EXPECT_EQ(mapping.GetNormalizedAxisDirectionValue(), 85.0f);
    // Releasing another button must not end the hold.
    EXPECT_FALSE(mapping.ProcessMouseButtonEvent(false, MouseBtn::LEFT));
    EXPECT_EQ(mapping.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_TRUE(mapping.ProcessMouseButtonEvent(false, MouseBtn::RIGHT));
    EXPECT_EQ(mapping.GetNormalizedAxisDirectionValue(), 0.0f);
}

TEST_F(KeyboardMouseMappingTest, BlockingSilencesHeldInputsWhileTheHeldStateStillFollowsEvents) {
    MouseOverGame();
    Vorn::KeyboardKeyToButtonMapping keyButton(0, 0x4, KbScancode::W);
    Vorn::KeyboardKeyToAxisDirectionMapping keyStick(0, StickIndex::LeftStick, Direction::Left, KbScancode::W);
    Vorn::MouseButtonToButtonMapping mouseButton(0, 0x8, MouseBtn::LEFT);
    Vorn::MouseButtonToAxisDirectionMapping mouseStick(0, StickIndex::RightStick, Direction::Down, MouseBtn::LEFT);
    // The same key feeds two mappings, and each keeps its own held state, so both must receive the
    // event.
    keyButton.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::W);
    keyStick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::W);
    mouseButton.ProcessMouseButtonEvent(true, MouseBtn::LEFT);
    mouseStick.ProcessMouseButtonEvent(true, MouseBtn::LEFT);
    // Both buttons write into one word, so 0x4 and 0x8 held together read as 0xC.
    const auto read = [&] {
        uint32_t pad = 0;
        keyButton.UpdatePad(pad);
        mouseButton.UpdatePad(pad);
        return std::make_tuple(pad, keyStick.GetNormalizedAxisDirectionValue(),
                               mouseStick.GetNormalizedAxisDirectionValue());
    };
    EXPECT_EQ(read(), std::make_tuple(0xCu, 85.0f, 85.0f));

    // The mouse over a window other than the game's blocks mouse input only.
    GuiFrames(ImVec2(150, 150), true);
    EXPECT_EQ(read(), std::make_tuple(0x4u, 85.0f, 0.0f));
    MouseOverGame();

    deck_->BlockGameInput(3);
    EXPECT_EQ(read(), std::make_tuple(0x0u, 0.0f, 0.0f));
    // The release arrives while input is blocked. If it were dropped, the 0x4 bit would come back
    // after unblocking. Only the button mapping gets it, so keyStick still reads 85 afterwards.
    keyButton.ProcessKeyboardEvent(KbEventType::KeyUp, KbScancode::W);
    deck_->UnblockGameInput(3);
    EXPECT_EQ(read(), std::make_tuple(0x8u, 85.0f, 85.0f));

    // A bit already in the word is never cleared.
    uint32_t pad = 0x4;
    keyButton.UpdatePad(pad);
    EXPECT_EQ(pad, 0x4u);
}

TEST_F(KeyboardMouseMappingTest, NamesAndMappingTypes) {
    Vorn::KeyboardKeyToButtonMapping key(0, 1, KbScancode::Space);
    Vorn::KeyboardKeyToAxisDirectionMapping keyStick(0, StickIndex::LeftStick, Direction::Up, KbScancode::W);
    EXPECT_EQ(key.GetPhysicalDeviceName(), "Keyboard");
    // Keys are named by their scancode in decimal, so Space gives Key 57.
    EXPECT_EQ(key.GetPhysicalInputName(), "Key 57");
    EXPECT_EQ(keyStick.GetPhysicalInputName(), "Key 17");
    EXPECT_EQ(key.GetMappingType(), Vorn::MappingType::Keyboard);
    EXPECT_EQ(keyStick.GetMappingType(), Vorn::MappingType::Keyboard);
    EXPECT_EQ(key.GetPhysicalDeviceType(), Vorn::PhysicalDeviceType::Keyboard);

    // 5 and 6 are enumerators and have names of their own; 7, -1 and 1 << 30 match none and must
    // fall back to Unknown whatever their size or sign.
    const std::pair<int, const char*> buttons[] = {
        {0, "MouseLeft"}, {4, "MouseForward"}, {5, "MOUSE_BTN_COUNT"}, {6, "MOUSE_BTN_UNKNOWN"},
        {7, "Unknown"},   {-1, "Unknown"},     {1 << 30, "Unknown"},
    };
    for (const auto& [value, name] : buttons) {
        Vorn::MouseButtonToButtonMapping mouse(0, 1, static_cast<MouseBtn>(value));
        EXPECT_EQ(mouse.GetPhysicalInputName(), name) << value;
        EXPECT_EQ(mouse.GetPhysicalDeviceName(), "Mouse");
        EXPECT_EQ(mouse.GetMappingType(), Vorn::MappingType::Mouse);
        EXPECT_EQ(mouse.GetPhysicalDeviceType(), Vorn::PhysicalDeviceType::Mouse);
    }
}

TEST_F(KeyboardMouseMappingTest, RecordsRoundTripThroughTheConfigurationFile) {
    Vorn::KeyboardKeyToButtonMapping key(0, 1, KbScancode::A);
    // 0x80000000 does not fit a positive 32-bit int, so the identifier and the stored bitmask both
    // show it as -2147483648, minus sign included.
    Vorn::KeyboardKeyToButtonMapping topBit(0, 0x80000000u, KbScancode::A);
    Vorn::MouseButtonToButtonMapping mouse(2, 0x10, MouseBtn::BACKWARD);
    Vorn::KeyboardKeyToAxisDirectionMapping keyStick(1, StickIndex::RightStick, Direction::Down, KbScancode::ArrowUp);
    Vorn::MouseButtonToAxisDirectionMapping mouseStick(0, StickIndex::LeftStick, Direction::Right, MouseBtn::MIDDLE);
    EXPECT_EQ(key.GetButtonMappingId(), "P0-B1-KB30");
    EXPECT_EQ(topBit.GetButtonMappingId(), "P0-B-2147483648-KB30");
    EXPECT_EQ(mouse.GetButtonMappingId(), "P2-B16-MOUSE3");
    EXPECT_EQ(keyStick.GetAxisDirectionMappingId(), "P1-S1-D3-KB328");
    EXPECT_EQ(mouseStick.GetAxisDirectionMappingId(), "P0-S0-D1-MOUSE1");

    // An existing record is overwritten field by field.
    variables_->SetString(".Controllers.ButtonMappings.P0-B1-KB30.ButtonMappingClass", "Old");
    variables_->SetInteger(".Controllers.ButtonMappings.P0-B1-KB30.Bitmask", 9);
    // The class and bitmask are replaced, but Extra is no field of this mapping, so it shows that
    // neither saving nor erasing touches unknown fields.
    variables_->SetInteger(".Controllers.ButtonMappings.P0-B1-KB30.Extra", 5);
    // The casts give the list one element type, which could not be deduced from pointers to two
    // different classes.
    for (auto* mapping : {static_cast<Vorn::ControllerButtonMapping*>(&key), static_cast<Vorn::ControllerButtonMapping*>(&topBit),
                          static_cast<Vorn::ControllerButtonMapping*>(&mouse)}) {
        mapping->SaveToConfig();
    }
    keyStick.SaveToConfig();
    mouseStick.SaveToConfig();

    const nlohmann::json saved = SavedVariables()["Controllers"];
    EXPECT_EQ(saved["ButtonMappings"]["P0-B1-KB30"],
              nlohmann::json::parse(R"({"ButtonMappingClass":"KeyboardKeyToButtonMapping","Bitmask":1,
                                        "KeyboardScancode":30,"Extra":5})"));
    // 2147483648 is too large for int, so the literal takes a wider type and negating it does not
    // overflow.
    EXPECT_EQ(saved["ButtonMappings"]["P0-B-2147483648-KB30"]["Bitmask"], -2147483648);
    EXPECT_EQ(saved["ButtonMappings"]["P2-B16-MOUSE3"],
              nlohmann::json::parse(R"({"ButtonMappingClass":"MouseButtonToButtonMapping","Bitmask":16,
                                        "MouseButton":3})"));
    EXPECT_EQ(saved["AxisDirectionMappings"]["P1-S1-D3-KB328"],
              nlohmann::json::parse(R"({"AxisDirectionMappingClass":"KeyboardKeyToAxisDirectionMapping","Stick":1,
                                        "Direction":3,"KeyboardScancode":328})"));
    EXPECT_EQ(saved["AxisDirectionMappings"]["P0-S0-D1-MOUSE1"],
              nlohmann::json::parse(R"({"AxisDirectionMappingClass":"MouseButtonToAxisDirectionMapping","Stick":0,
                                        "Direction":1,"MouseButton":1})"));

    // Erasing removes the mapping's own fields. The key record survives through Extra, while the
    // stick record is left with no fields and disappears as a whole.
    key.EraseFromConfig();
    keyStick.EraseFromConfig();
    const nlohmann::json erased = SavedVariables()["Controllers"];
    EXPECT_EQ(erased["ButtonMappings"]["P0-B1-KB30"], nlohmann::json::parse(R"({"Extra":5})"));
    EXPECT_FALSE(erased["AxisDirectionMappings"].contains("P1-S1-D3-KB328")) << erased.dump();
    EXPECT_TRUE(erased["ButtonMappings"].contains("P2-B16-MOUSE3"));
}

}  // namespace
