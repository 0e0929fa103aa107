/*
 * Tests the factories that build button and stick mappings from saved records, default tables, SDL
 * input and the mouse wheel. Results are compared by identifier, which encodes port, bitmask or
 * stick and direction, and the physical input, so one string checks the whole mapping. Records
 * have three outcomes: a mapping, no mapping with the invalid record erased, or no mapping with an
 * unrecognised record left alone. Creation from live input returns null when nothing is active,
 * which the tests show as none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controller_mapping_test_support.h"
#include "vorn/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"

namespace {

using Vorn::AxisDirectionMappingFactory;
using Vorn::ButtonMappingFactory;
using Vorn::Direction;
using Vorn::KbScancode;
using Vorn::StickIndex;
using nlohmann::json;

class MappingFactoryTest : public controller_test::MappingTest {
protected:
    // The 0x8000 button has a default in the keyboard, SDL button and SDL axis tables, so tests
    // can check both which table is used and in which order. 0x2 is left out everywhere to give
    // the empty case.
    std::shared_ptr<Vorn::ControllerDefaultMappings> Tables() override {
        return std::make_shared<Vorn::ControllerDefaultMappings>(
            Vorn::DefaultKeyboardKeyToButtonMappings{{0x8000, {KbScancode::X}}, {0x1, {KbScancode::A}}},
            Vorn::DefaultKeyboardKeyToAxisDirectionMappings{
                {StickIndex::LeftStick, {{Direction::Up, KbScancode::W}, {Direction::Down, KbScancode::S}}}},
            Vorn::DefaultSDLButtonToButtonMappings{{0x8000, {SDL_CONTROLLER_BUTTON_A}}},
            Vorn::DefaultSDLButtonToAxisDirectionMappings{
                {StickIndex::LeftStick, {{Direction::Up, SDL_CONTROLLER_BUTTON_DPAD_UP}}}},
            Vorn::DefaultSDLAxisDirectionToButtonMappings{
                {0x8000, {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1}, {SDL_CONTROLLER_AXIS_LEFTX, -1}}}},
            Vorn::DefaultSDLAxisDirectionToAxisDirectionMappings{
                {StickIndex::LeftStick, {{Direction::Right, {SDL_CONTROLLER_AXIS_LEFTX, 1}}}}});
    }

    // Writes one record and saves it, so the file shows what the factory left.
    void Record(const std::string& key, const json& fields) {
        for (const auto& [field, value] : fields.items()) {
            const std::string name = key + "." + field;
            // Text goes through the string setter and everything else through the integer setter.
            // Fields absent from the case stay absent, which the missing-field rows depend on.
            if (value.is_string()) {
                variables_->SetString(name.c_str(), value.get<std::string>().c_str());
            } else {
                variables_->SetInteger(name.c_str(), value.get<int32_t>());
            }
        }
        variables_->Save();
    }
    json SavedRecords(const char* kind) {
        // An empty object stands for a section that is gone, so a removed last record simply reads
        // as absent.
        const json saved = SavedVariables();
        return saved.contains("Controllers") ? saved["Controllers"].value(kind, json::object()) : json::object();
    }
};

TEST_F(MappingFactoryTest, ButtonRecordsAreCheckedAndInvalidOnesRemovedWithAllTheirFields) {
    // A missing field is not treated alike for all inputs: a missing scancode counts as 0 and is
    // accepted, while a missing SDL button or axis is rejected just like button -1, because 0 is a
    // valid index there. A bitmask of 0, written or missing, is rejected too. The class name is
    // matched first and exactly, so the rows with wrong case, trailing space or no class keep
    // their records, the last one even with a bitmask of 0.
    const struct {
        const char* what;
        json fields;
        const char* made;  // identifier, or null when the record gives no mapping
        // Separate from made, because a null result covers both an erased record and one left
        // alone.
        bool removed;
    } cases[] = {
        {"keyboard", {{"ButtonMappingClass", "KeyboardKeyToButtonMapping"}, {"Bitmask", 1}, {"KeyboardScancode", 30}},
         "P0-B1-KB30", false},
        {"keyboard without a scancode", {{"ButtonMappingClass", "KeyboardKeyToButtonMapping"}, {"Bitmask", 2}},
         "P0-B2-KB0", false},
        {"no bitmask", {{"ButtonMappingClass", "KeyboardKeyToButtonMapping"}, {"KeyboardScancode", 30}}, nullptr, true},
        {"bitmask 0", {{"ButtonMappingClass", "MouseButtonToButtonMapping"}, {"Bitmask", 0}, {"MouseButton", 1}},
         nullptr, true},
        {"mouse button unchecked", {{"ButtonMappingClass", "MouseButtonToButtonMapping"}, {"Bitmask", 4}, {"MouseButton", 99}},
         "P0-B4-MOUSE99", false},
        {"SDL button", {{"ButtonMappingClass", "SDLButtonToButtonMapping"}, {"Bitmask", 32768}, {"SDLControllerButton", 0}},
         "P0-B32768-SDLB0", false},
        {"SDL button -1", {{"ButtonMappingClass", "SDLButtonToButtonMapping"}, {"Bitmask", 8}, {"SDLControllerButton", -1}},
         nullptr, true},
        {"SDL button missing", {{"ButtonMappingClass", "SDLButtonToButtonMapping"}, {"Bitmask", 8}}, nullptr, true},
        {"SDL axis", {{"ButtonMappingClass", "SDLAxisDirectionToButtonMapping"}, {"Bitmask", 16},
                      {"SDLControllerAxis", 4}, {"AxisDirection", -1}},
         "P0-B16-SDLA4-ADN", false},
        {"SDL axis direction 0", {{"ButtonMappingClass", "SDLAxisDirectionToButtonMapping"}, {"Bitmask", 16},
                                  {"SDLControllerAxis", 4}, {"AxisDirection", 0}},
         nullptr, true},
        {"SDL axis missing", {{"ButtonMappingClass", "SDLAxisDirectionToButtonMapping"}, {"Bitmask", 16},
                              {"AxisDirection", 1}},
         nullptr, true},
        {"wheel", {{"ButtonMappingClass", "MouseWheelToButtonMapping"}, {"Bitmask", 64}, {"WheelDirection", 2}},
         "P0-B64-WHEEL2", false},
        {"wheel bitmask 0", {{"ButtonMappingClass", "MouseWheelToButtonMapping"}, {"WheelDirection", 2}}, nullptr, true},
        {"letter case", {{"ButtonMappingClass", "keyboardKeyToButtonMapping"}, {"Bitmask", 1}}, nullptr, false},
        {"trailing space", {{"ButtonMappingClass", "SDLButtonToButtonMapping "}, {"Bitmask", 1},
                            {"SDLControllerButton", 2}},
         nullptr, false},
        {"no class", {{"Bitmask", 0}}, nullptr, false},
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Records that are kept stay in the file for the following rows, so each case needs its
        // own name.
        const std::string id = "R" + std::to_string(number++);
        Record(".Controllers.ButtonMappings." + id, test.fields);
        const auto mapping = ButtonMappingFactory::CreateButtonMappingFromConfig(0, id);
        if (test.made != nullptr) {
            ASSERT_NE(mapping, nullptr);
            EXPECT_EQ(mapping->GetButtonMappingId(), test.made);
        } else {
            EXPECT_EQ(mapping, nullptr);
        }
        const json records = SavedRecords("ButtonMappings");
        if (test.removed) {
            EXPECT_FALSE(records.contains(id)) << records.dump();
        } else {
            // A kept record must be unchanged; the factory does not write back fields it had to
            // assume. The null fallback turns a lost record into a plain mismatch.
            EXPECT_EQ(records.value(id, json()), test.fields);
        }
    }
    // The port comes from the caller.
    Record(".Controllers.ButtonMappings.Moved", {{"ButtonMappingClass", "KeyboardKeyToButtonMapping"}, {"Bitmask", 1}});
    EXPECT_EQ(ButtonMappingFactory::CreateButtonMappingFromConfig(3, "Moved")->GetButtonMappingId(), "P3-B1-KB0");
}

TEST_F(MappingFactoryTest, StickRecordsAreCheckedAndInvalidOnesRemovedWithAllTheirFields) {
    // Direction decides here: 0 to 3 are accepted, while 4, 7, -2 or a missing one is rejected, so
    // absence is not read as 0. The Stick field gives way to the caller's stick, so the first row
    // stores 1 and still yields S0. A wrong letter in the class name stops before the direction
    // check, which is why a direction of 9 does not cost that record.
    const struct {
        const char* what;
        json fields;
        const char* made;
        bool removed;
    } cases[] = {
        {"keyboard", {{"AxisDirectionMappingClass", "KeyboardKeyToAxisDirectionMapping"}, {"Stick", 1},
                      {"Direction", 2}, {"KeyboardScancode", 17}},
         "P0-S0-D2-KB17", false},
        {"direction 3 without a scancode", {{"AxisDirectionMappingClass", "KeyboardKeyToAxisDirectionMapping"},
                                            {"Direction", 3}},
         "P0-S0-D3-KB0", false},
        {"direction 4", {{"AxisDirectionMappingClass", "KeyboardKeyToAxisDirectionMapping"}, {"Stick", 0},
                         {"Direction", 4}, {"KeyboardScancode", 17}},
         nullptr, true},
        {"no direction", {{"AxisDirectionMappingClass", "KeyboardKeyToAxisDirectionMapping"}, {"KeyboardScancode", 17}},
         nullptr, true},
        {"negative direction", {{"AxisDirectionMappingClass", "MouseButtonToAxisDirectionMapping"}, {"Direction", -2},
                                {"MouseButton", 0}},
         nullptr, true},
        {"mouse", {{"AxisDirectionMappingClass", "MouseButtonToAxisDirectionMapping"}, {"Direction", 0},
                   {"MouseButton", 2}},
         "P0-S0-D0-MOUSE2", false},
        {"SDL axis", {{"AxisDirectionMappingClass", "SDLAxisDirectionToAxisDirectionMapping"}, {"Direction", 2},
                      {"SDLControllerAxis", 1}, {"AxisDirection", -1}},
         "P0-S0-D2-SDLA1-ADN", false},
        {"SDL axis direction 0", {{"AxisDirectionMappingClass", "SDLAxisDirectionToAxisDirectionMapping"},
                                  {"Stick", 0}, {"Direction", 2}, {"SDLControllerAxis", 1}, {"AxisDirection", 0}},
         nullptr, true},
        {"SDL axis -1", {{"AxisDirectionMappingClass", "SDLAxisDirectionToAxisDirectionMapping"}, {"Direction", 2},
                         {"SDLControllerAxis", -1}, {"AxisDirection", 1}},
         nullptr, true},
        {"SDL button", {{"AxisDirectionMappingClass", "SDLButtonToAxisDirectionMapping"}, {"Direction", 1},
                        {"SDLControllerButton", 14}},
         "P0-S0-D1-SDLB14", false},
        {"SDL button missing", {{"AxisDirectionMappingClass", "SDLButtonToAxisDirectionMapping"}, {"Direction", 1}},
         nullptr, true},
        {"wheel", {{"AxisDirectionMappingClass", "MouseWheelToAxisDirectionMapping"}, {"Direction", 0},
                   {"WheelDirection", 1}},
         "P0-S0-D0-WHEEL1", false},
        {"wheel direction 7", {{"AxisDirectionMappingClass", "MouseWheelToAxisDirectionMapping"}, {"Direction", 7},
                               {"WheelDirection", 1}},
         nullptr, true},
        {"letter case", {{"AxisDirectionMappingClass", "KeyboardKeyToAxisdirectionMapping"}, {"Direction", 9}},
         nullptr, false},
    };
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string id = "R" + std::to_string(number++);
        Record(".Controllers.AxisDirectionMappings." + id, test.fields);
        const auto mapping =
            AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(0, StickIndex::LeftStick, id);
        if (test.made != nullptr) {
            ASSERT_NE(mapping, nullptr);
            EXPECT_EQ(mapping->GetAxisDirectionMappingId(), test.made);
        } else {
            EXPECT_EQ(mapping, nullptr);
        }
        const json records = SavedRecords("AxisDirectionMappings");
        if (test.removed) {
            EXPECT_FALSE(records.contains(id)) << records.dump();
        } else {
            EXPECT_EQ(records.value(id, json()), test.fields);
        }
    }
}

TEST_F(MappingFactoryTest, DefaultsComeFromTheDeckTablesButtonsBeforeAxes) {
    // One helper serves both kinds of list. The requires test is evaluated per element type, and
    // the branch not taken is not instantiated, so a button mapping need not have a stick
    // identifier.
    const auto ids = [](const auto& mappings) {
        std::vector<std::string> result;
        for (const auto& mapping : mappings) {
            if constexpr (requires { mapping->GetButtonMappingId(); }) {
                result.push_back(mapping->GetButtonMappingId());
            } else {
                result.push_back(mapping->GetAxisDirectionMappingId());
            }
        }
        return result;
    };
    EXPECT_EQ(ids(ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(1, 0x8000)),
              std::vector<std::string>{"P1-B32768-KB45"});
    // 0x8000 appears as 32768. The button comes first and the two axes follow in table order; ADP
    // and ADN mark the positive and negative axis direction.
    EXPECT_EQ(ids(ButtonMappingFactory::CreateDefaultSDLButtonMappings(0, 0x8000)),
              (std::vector<std::string>{"P0-B32768-SDLB0", "P0-B32768-SDLA5-ADP", "P0-B32768-SDLA0-ADN"}));
    EXPECT_TRUE(ButtonMappingFactory::CreateDefaultSDLButtonMappings(0, 0x2).empty());
    EXPECT_TRUE(ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(0, 0x2).empty());
    EXPECT_EQ(ids(AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(0, StickIndex::LeftStick)),
              (std::vector<std::string>{"P0-S0-D2-KB17", "P0-S0-D3-KB31"}));
    // Up from the button table precedes Right from the axis table although Right has the lower
    // direction number, so the table decides the order here, not the direction.
    EXPECT_EQ(ids(AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(0, StickIndex::LeftStick)),
              (std::vector<std::string>{"P0-S0-D2-SDLB11", "P0-S0-D1-SDLA0-ADP"}));
    // Defaults write no record.
    EXPECT_FALSE(SavedVariables().contains("Controllers"));
}

TEST_F(MappingFactoryTest, RawSDLInputBindsPastSeventyPercentAndALaterButtonBeatsAnEarlierAxis) {
    // With SDL not started there are no controllers to scan, and the result is null rather than an
    // error.
    EXPECT_EQ(ButtonMappingFactory::CreateButtonMappingFromSDLInput(0, 1), nullptr);
    ASSERT_TRUE(StartSDL());
    controller_test::VirtualPad padA;
    controller_test::VirtualPad padB;
    ASSERT_TRUE(padA.Attached() && padB.Attached()) << SDL_GetError();
    Refresh();
    // The pads in the order the port's map visits them.
    std::vector<controller_test::VirtualPad*> visited;
    // The port's map need not list the pads in the order they were attached, so first and second
    // are taken from the map itself. Everything below about earlier and later controllers depends
    // on this.
    for (const auto& [id, controller] : deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0)) {
        visited.push_back(id == padA.InstanceId() ? &padA : &padB);
    }
    ASSERT_EQ(visited.size(), 2u);
    controller_test::VirtualPad& first = *visited[0];
    controller_test::VirtualPad& second = *visited[1];
    const auto bound = [] {
        const auto mapping = ButtonMappingFactory::CreateButtonMappingFromSDLInput(0, 0x8000);
        return mapping ? mapping->GetButtonMappingId() : std::string("none");
    };
    const auto boundStick = [] {
        const auto mapping =
            AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(0, StickIndex::RightStick, Direction::Up);
        return mapping ? mapping->GetAxisDirectionMappingId() : std::string("none");
    };
    EXPECT_EQ(bound(), "none");
    // 70 percent of 32767 is 22936.9, so 22936 does not bind and 22937 does, in both directions.
    // -32768 has no positive counterpart in 16 bits, so it checks that the strongest negative push
    // is not lost.
    const std::pair<Sint16, const char*> readings[] = {
        {22936, "none"}, {22937, "P0-B32768-SDLA2-ADP"}, {-22936, "none"},
        {-22937, "P0-B32768-SDLA2-ADN"}, {-32768, "P0-B32768-SDLA2-ADN"}, {32767, "P0-B32768-SDLA2-ADP"},
    };
    for (const auto& [value, expected] : readings) {
        // The last reading, 32767, stays on the axis, and the checks after the loop count on it.
        first.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, value);
        EXPECT_EQ(bound(), expected) << value;
    }
    // An axis on a later controller does not replace the earlier one's.
    second.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    EXPECT_EQ(bound(), "P0-B32768-SDLA2-ADP");
    // A button on the later controller wins over the earlier axis.
    second.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    // Finding an axis does not end the search: the remaining controllers are still scanned for a
    // button.
    EXPECT_EQ(bound(), "P0-B32768-SDLB10");
    EXPECT_EQ(boundStick(), "P0-S1-D2-SDLB10");
    // A button on the first controller wins whatever the second does; the lowest index first.
    first.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    // Start is index 6 and Y index 3; pressing Start first shows that the index decides and not
    // the time of the press.
    first.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    EXPECT_EQ(bound(), "P0-B32768-SDLB3");
    // With all buttons up and the first pad's axis centred, the second pad's left stick, still at
    // -32768, is the only input left to bind.
    first.SetButton(SDL_CONTROLLER_BUTTON_START, false);
    first.SetButton(SDL_CONTROLLER_BUTTON_Y, false);
    second.SetButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    first.SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, 0);
    EXPECT_EQ(boundStick(), "P0-S1-D2-SDLA0-ADN");
}

TEST_F(MappingFactoryTest, WheelInputTakesTheHorizontalDirectionFirst) {
    const auto bound = [] {
        const auto mapping = ButtonMappingFactory::CreateButtonMappingFromMouseWheelInput(0, 0x1);
        return mapping ? mapping->GetButtonMappingId() : std::string("none");
    };
    EXPECT_EQ(bound(), "none");
    // The wheel moves left and up at once; only the left part is bound, and up alone would have
    // been WHEEL3.
    Wheel(-1, 1);
    EXPECT_EQ(bound(), "P0-B1-WHEEL1");
    Wheel(0, -1);
    EXPECT_EQ(bound(), "P0-B1-WHEEL4");
    const auto stick = AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(
        0, StickIndex::LeftStick, Direction::Down);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->GetAxisDirectionMappingId(), "P0-S0-D3-WHEEL4");
    // A wheel at rest binds nothing; the turn before must not be reused.
    Wheel(0, 0);
    EXPECT_EQ(bound(), "none");
}

}  // namespace
