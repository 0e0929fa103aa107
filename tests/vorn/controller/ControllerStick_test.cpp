/*
 * Tests the path from pushed directions to the two signed stick bytes, and the stick's bookkeeping
 * in the configuration. A stick holds mappings per direction under their identifiers; reading it
 * takes the strongest value per direction, subtracts opposites, applies sensitivity and dead zone,
 * bounds the result and snaps it near a notch. Push feeds that arithmetic with exact values, while
 * real key, mouse, wheel and SDL mappings cover event routing, raw binding, reloading and
 * clearing. Identifiers such as P0-S0-D2-KB17 give port, stick, direction and input, with Left,
 * Right, Up and Down numbered 0 to 3.
 */
#include "vorn/controller/controldevice/controller/ControllerStick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "controller_mapping_test_support.h"
#include "vorn/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/MouseWheelToAxisDirectionMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

namespace {

using Vorn::ControllerStick;
using Vorn::Direction;
using Vorn::KbEventType;
using Vorn::KbScancode;
using Vorn::MouseBtn;
using Vorn::PhysicalDeviceType;
using Vorn::StickIndex;
using nlohmann::json;

// A direction pushed as far as the test says.
class Push : public Vorn::ControllerAxisDirectionMapping {
public:
    // ControllerInputMapping is a virtual base, so the most derived class has to initialise it
    // itself; the initialiser in ControllerAxisDirectionMapping is ignored here. Port, stick and
    // device type are fixed, because the tests vary only direction, value and identifier.
    Push(Direction direction, float value, std::string id)
        : Vorn::ControllerInputMapping(PhysicalDeviceType::Keyboard),
          Vorn::ControllerAxisDirectionMapping(PhysicalDeviceType::Keyboard, 0, StickIndex::LeftStick, direction),
          value(value), id(std::move(id)) {}
    // The value is returned as given, not limited to 85, so tests can push past full deflection.
    float GetNormalizedAxisDirectionValue() override { return value; }
    std::string GetAxisDirectionMappingId() override { return id; }
    // Saving and erasing do nothing, so a Push itself never leaves a record in the configuration.
    void SaveToConfig() override {}
    void EraseFromConfig() override {}
    float value;
    std::string id;
};

class ControllerStickTest : public controller_test::MappingTest {
protected:
    // Up and Left come from the keyboard table and Down from the SDL button table; Right has no
    // default, so the left stick gets three records in all.
    std::shared_ptr<Vorn::ControllerDefaultMappings> Tables() override {
        return std::make_shared<Vorn::ControllerDefaultMappings>(
            Vorn::DefaultKeyboardKeyToButtonMappings{},
            Vorn::DefaultKeyboardKeyToAxisDirectionMappings{
                {StickIndex::LeftStick, {{Direction::Up, KbScancode::W}, {Direction::Left, KbScancode::A}}}},
            Vorn::DefaultSDLButtonToButtonMappings{},
            Vorn::DefaultSDLButtonToAxisDirectionMappings{
                {StickIndex::LeftStick, {{Direction::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN}}}},
            Vorn::DefaultSDLAxisDirectionToButtonMappings{},
            // Not empty, so the tables keep it; the left stick has no axis defaults.
            Vorn::DefaultSDLAxisDirectionToAxisDirectionMappings{
                {StickIndex::RightStick, {{Direction::Up, {SDL_CONTROLLER_AXIS_RIGHTY, -1}}}}});
    }
    // Gives an empty object when the section, the port or the stick is absent, so callers can test
    // for keys without first checking each level.
    json LeftStickKeys() {
        const json saved = SavedVariables();
        if (!saved.contains("Controllers") || !saved["Controllers"].contains("Port1")) return json::object();
        return saved["Controllers"]["Port1"].value("LeftStick", json::object());
    }
    json Records() {
        const json saved = SavedVariables();
        return saved.contains("Controllers") ? saved["Controllers"].value("AxisDirectionMappings", json::object())
                                             : json::object();
    }
    // 99 lies outside the stick's range of -85 to 85, so a result of 0 proves that UpdatePad wrote
    // both values. Widening to int lets failures print numbers instead of characters.
    static std::pair<int, int> Read(ControllerStick& stick) {
        int8_t x = 99;
        int8_t y = 99;
        stick.UpdatePad(x, y);
        return {x, y};
    }
};

TEST_F(ControllerStickTest, ProcessTurnsThePushesIntoGatedStickUnits) {
    const double rad = std::numbers::pi / 180.0;
    // The expected numbers follow from a full range of 85. A dead zone of 20 percent is 17 units,
    // and what lies beyond is stretched back over the range: 30 gives (30 - 17) * 85 / (85 - 17) =
    // 16.25, cut to 16. At half sensitivity 85 becomes 42.5 before the dead zone, so the result is
    // 31.875, cut to 31. With a dead zone of 100 percent that divisor would be 0 at exactly 85,
    // and the row expects 0 there; beyond 85 the push counts in full.
    const struct {
        const char* what;
        std::vector<std::pair<Direction, float>> pushes;
        int sensitivity;
        int deadzone;
        int notch;
        // Diagonals are bounded to an octagon whose corner is near 69 on both axes; the four
        // accepted pairs allow for rounding on either axis.
        std::vector<std::pair<int, int>> expected;  // any of these
    } cases[] = {
        {"no mappings", {}, 100, 20, 0, {{0, 0}}},
        {"right", {{Direction::Right, 85}}, 100, 20, 0, {{85, 0}}},
        {"left", {{Direction::Left, 85}}, 100, 20, 0, {{-85, 0}}},
        {"down", {{Direction::Down, 85}}, 100, 20, 0, {{0, -85}}},
        {"right and left", {{Direction::Right, 85}, {Direction::Left, 85}}, 100, 20, 0, {{0, 0}}},
        {"octagon corner", {{Direction::Right, 85}, {Direction::Up, 85}}, 100, 20, 0,
         {{68, 68}, {68, 69}, {69, 68}, {69, 69}}},
        {"inside the dead zone", {{Direction::Right, 10}}, 100, 20, 0, {{0, 0}}},
        {"past the dead zone", {{Direction::Right, 30}}, 100, 20, 0, {{16, 0}}},
        {"half sensitivity", {{Direction::Right, 85}}, 50, 20, 0, {{31, 0}}},
        {"no dead zone, nothing pushed", {{Direction::Right, 0}}, 100, 0, 0, {{0, 0}}},
        {"two on up count the stronger", {{Direction::Up, 85}, {Direction::Up, 40}}, 100, 20, 0, {{0, 85}}},
        {"dead zone 100 below full", {{Direction::Right, 84.9f}}, 100, 100, 0, {{0, 0}}},
        {"dead zone 100 at full", {{Direction::Right, 85}}, 100, 100, 0, {{0, 0}}},
        {"dead zone 100 beyond full", {{Direction::Right, 85}, {Direction::Up, 85}}, 100, 100, 0,
         {{68, 68}, {68, 69}, {69, 68}, {69, 69}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ControllerStick stick(0, StickIndex::LeftStick);
        stick.SetSensitivity(test.sensitivity);
        stick.SetDeadzone(test.deadzone);
        stick.SetNotchSnapAngle(test.notch);
        int number = 0;
        for (const auto& [direction, value] : test.pushes) {
            // Each push needs its own identifier: two on the same direction with one identifier
            // would replace each other, and the row with two on Up would test only the last.
            stick.AddAxisDirectionMapping(direction, std::make_shared<Push>(direction, value, std::to_string(number++)));
        }
        const auto result = Read(stick);
        EXPECT_NE(std::find(test.expected.begin(), test.expected.end(), result), test.expected.end())
            << result.first << ", " << result.second;
    }

    // Notch snapping of full deflections: 44 degrees is drawn at 45, 30 keeps its angle, and a push
    // below 90 % is never snapped.
    const auto angleOf = [&](double degrees, float length, int notch) {
        ControllerStick stick(0, StickIndex::LeftStick);
        stick.SetNotchSnapAngle(notch);
        stick.SetDeadzone(0);
        stick.AddAxisDirectionMapping(
            Direction::Right, std::make_shared<Push>(Direction::Right, length * std::cos(degrees * rad), "x"));
        stick.AddAxisDirectionMapping(Direction::Up,
                                      std::make_shared<Push>(Direction::Up, length * std::sin(degrees * rad), "y"));
        const auto [x, y] = Read(stick);
        // The angle is taken from whole stick units, so it can miss the true one slightly; the
        // tolerances below allow for that.
        return std::atan2(y, x) / rad;
    };
    EXPECT_NEAR(angleOf(44, 100, 10), 45, 1.0);
    EXPECT_LT(angleOf(44, 100, 0), 44.6);
    EXPECT_NEAR(angleOf(30, 100, 10), 30, 1.0);
    // 41 is within 5 degrees of 45 and would snap at full strength, but a length of 40 stays under
    // 90 percent of 85, which is 76.5.
    EXPECT_NEAR(angleOf(41, 40, 10), 41, 1.5);
    // At (0, 85) the snap leaves the vector where it was.
    EXPECT_NEAR(angleOf(90, 100, 10), 90, 0.1);
}

TEST_F(ControllerStickTest, ClosestNotch) {
    ControllerStick stick(0, StickIndex::LeftStick);
    const double rad = std::numbers::pi / 180.0;
    // Notches lie at multiples of 45 degrees, and the window is the full width around one, so a
    // notch attracts angles up to half the window away. With 10, 40.1 is 4.9 away and snaps while
    // 39.9 is 5.1 away and stays. A window of 45 leaves no gap: 22.4 goes to 0 and 23 to 45.
    // Angles are not wrapped, so 361 gives 360, not 0.
    const struct {
        double angle;
        double window;
        double expected;
    } cases[] = {
        {44, 10, 45}, {40.1, 10, 45}, {39.9, 10, 39.9}, {30, 10, 30}, {44, 0, 44},
        {361, 10, 360}, {-2, 10, 0}, {22.4, 44, 22.4}, {22.4, 45, 0}, {23, 45, 45},
    };
    for (const auto& test : cases) {
        EXPECT_NEAR(stick.GetClosestNotch(test.angle * rad, test.window * rad) / rad, test.expected, 1e-9)
            << test.angle << " in " << test.window;
    }
}

TEST_F(ControllerStickTest, IdentifierKeysReloadAndTuningKeys) {
    ControllerStick stick(0, StickIndex::LeftStick);
    stick.AddAxisDirectionMapping(Direction::Up, std::make_shared<Vorn::KeyboardKeyToAxisDirectionMapping>(
                                                     0, StickIndex::LeftStick, Direction::Up, KbScancode::W));
    stick.AddDefaultMappings(PhysicalDeviceType::Mouse);  // only rewrites what it holds
    EXPECT_EQ(LeftStickKeys()["UpAxisDirectionMappingIds"], "P0-S0-D2-KB17,");
    EXPECT_EQ(Records().size(), 1u);

    // A mapping is filed under its record's direction, whichever key listed it.
    variables_->SetString(".Controllers.Port1.LeftStick.LeftAxisDirectionMappingIds", "P0-S0-D2-KB17,,Missing,");
    variables_->ClearVariable(".Controllers.Port1.LeftStick.UpAxisDirectionMappingIds");
    // Both values lie outside an unsigned byte's range: cutting to 8 bits would turn 300 into 44
    // and -5 into 251, instead of 255 and 0.
    variables_->SetInteger(".Controllers.Port1.LeftStick.SensitivityPercentage", 300);
    variables_->SetInteger(".Controllers.Port1.LeftStick.DeadzonePercentage", -5);
    variables_->Save();
    ControllerStick reloaded(0, StickIndex::LeftStick);
    reloaded.ReloadAllMappingsFromConfig();
    EXPECT_EQ(reloaded.GetAllAxisDirectionMappingByDirection(Direction::Up).size(), 1u);
    EXPECT_TRUE(reloaded.GetAllAxisDirectionMappingByDirection(Direction::Left).empty());
    // Tuning is clamped, not cut to 8 bits, and written back with the angle's default.
    EXPECT_EQ(reloaded.GetSensitivityPercentage(), 255);
    EXPECT_EQ(reloaded.GetDeadzonePercentage(), 0);
    // Reloading writes the tuning keys but leaves the identifier lists as they were, so the
    // misplaced entry and the unknown name are still there.
    const json keys = LeftStickKeys();
    EXPECT_EQ(keys["SensitivityPercentage"], 255);
    EXPECT_EQ(keys["DeadzonePercentage"], 0);
    EXPECT_EQ(keys["NotchSnapAngle"], 0);
    EXPECT_EQ(keys["LeftAxisDirectionMappingIds"], "P0-S0-D2-KB17,,Missing,");

    // Looking at a direction creates its list, so the next save clears its key.
    reloaded.GetAxisDirectionValue(Direction::Left);
    // Saving goes by the lists the stick holds: the empty Left list removes its key, and the
    // mapping is written under the Up key, where it is filed.
    reloaded.SaveAxisDirectionMappingIdsToConfig();
    EXPECT_FALSE(LeftStickKeys().contains("LeftAxisDirectionMappingIds"));
    EXPECT_EQ(LeftStickKeys()["UpAxisDirectionMappingIds"], "P0-S0-D2-KB17,");

    ControllerStick right(1, StickIndex::RightStick);
    right.SetNotchSnapAngle(12);
    EXPECT_EQ(SavedVariables()["Controllers"]["Port2"]["RightStick"]["NotchSnapAngle"], 12);
}

TEST_F(ControllerStickTest, ClearsDefaultsAndTuning) {
    ControllerStick stick(0, StickIndex::LeftStick);
    stick.AddDefaultMappings(PhysicalDeviceType::Keyboard);
    stick.AddDefaultMappings(PhysicalDeviceType::SDLGamepad);
    EXPECT_EQ(Records().size(), 3u);
    EXPECT_TRUE(stick.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_EQ(LeftStickKeys()["DownAxisDirectionMappingIds"], "P0-S0-D3-SDLB12,");

    stick.ClearAllMappingsForDeviceType(PhysicalDeviceType::SDLGamepad);
    EXPECT_FALSE(stick.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(LeftStickKeys().contains("DownAxisDirectionMappingIds"));
    EXPECT_EQ(Records().size(), 2u);

    // Clearing by identifier unlists the mapping but keeps its record, whereas
    // ClearAxisDirectionMapping also erases the record. The kept Up record is the single one left
    // at the end, because the stick no longer knows it when everything is cleared.
    stick.ClearAxisDirectionMappingId(Direction::Up, "P0-S0-D2-KB17");
    EXPECT_TRUE(Records().contains("P0-S0-D2-KB17"));
    EXPECT_FALSE(LeftStickKeys().contains("UpAxisDirectionMappingIds"));
    stick.ClearAxisDirectionMapping(Direction::Left, "P0-S0-D0-KB30");
    EXPECT_FALSE(Records().contains("P0-S0-D0-KB30"));

    // Clearing everything resets dead zone and notch angle but keeps the sensitivity, and leaves no
    // identifier key behind, also of a direction the stick no longer lists.
    stick.SetSensitivity(150);
    stick.SetDeadzone(40);
    stick.SetNotchSnapAngle(9);
    variables_->SetString(".Controllers.Port1.LeftStick.RightAxisDirectionMappingIds", "Stale,");
    stick.AddAxisDirectionMapping(Direction::Down, std::make_shared<Vorn::SDLButtonToAxisDirectionMapping>(
                                                       0, StickIndex::LeftStick, Direction::Down, 3));
    stick.SaveAxisDirectionMappingIdsToConfig();
    stick.ClearAllMappings();
    EXPECT_TRUE(stick.GetAllAxisDirectionMappings().empty());
    EXPECT_EQ(stick.GetSensitivityPercentage(), 150);
    EXPECT_TRUE(stick.DeadzoneIsDefault());
    EXPECT_TRUE(stick.NotchSnapAngleIsDefault());
    EXPECT_FALSE(stick.SensitivityIsDefault());
    EXPECT_EQ(LeftStickKeys(),
              json::parse(R"({"SensitivityPercentage": 150, "DeadzonePercentage": 20, "NotchSnapAngle": 0})"));
    EXPECT_TRUE(Records().size() == 1u && Records().contains("P0-S0-D2-KB17")) << Records().dump();
    stick.ResetSensitivityToDefault();
    EXPECT_TRUE(stick.SensitivityIsDefault());
    EXPECT_EQ(stick.GetStickIndex(), StickIndex::LeftStick);
}

TEST_F(ControllerStickTest, KeyRoutingReleasesEveryKeyOnFocusLossAndKeysDriveTheStick) {
    ControllerStick stick(0, StickIndex::LeftStick);
    // W and ArrowUp both feed Up, so routing that stopped at the first mapping to accept an event
    // would leave one of them held after the focus loss.
    const std::pair<Direction, KbScancode> keys[] = {
        {Direction::Right, KbScancode::D}, {Direction::Up, KbScancode::W}, {Direction::Up, KbScancode::ArrowUp}};
    for (const auto& [direction, key] : keys) {
        stick.AddAxisDirectionMapping(
            direction, std::make_shared<Vorn::KeyboardKeyToAxisDirectionMapping>(0, StickIndex::LeftStick, direction, key));
    }
    stick.AddAxisDirectionMapping(Direction::Left, std::make_shared<Vorn::MouseButtonToAxisDirectionMapping>(
                                                       0, StickIndex::LeftStick, Direction::Left, MouseBtn::LEFT));
    stick.AddAxisDirectionMapping(Direction::Left, std::make_shared<Vorn::MouseWheelToAxisDirectionMapping>(
                                                       0, StickIndex::LeftStick, Direction::Left,
                                                       Vorn::WheelDirection::LEFT));
    EXPECT_FALSE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::S));
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::D));
    EXPECT_EQ(Read(stick), std::make_pair(85, 0));
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::W));
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::ArrowUp));
    const auto diagonal = Read(stick);
    EXPECT_TRUE(diagonal.first >= 68 && diagonal.first <= 69 && diagonal.second >= 68 && diagonal.second <= 69)
        << diagonal.first << ", " << diagonal.second;
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::AllKeysUp, KbScancode::Unknown));
    EXPECT_EQ(Read(stick), std::make_pair(0, 0));
    for (const auto& [direction, mappings] : stick.GetAllAxisDirectionMappings()) {
        for (const auto& [id, mapping] : mappings) EXPECT_EQ(mapping->GetNormalizedAxisDirectionValue(), 0.0f) << id;
    }

    // Mouse mappings read 0 while the mouse is over another window, so it has to be over the game
    // before the button counts.
    MouseOverGame();
    EXPECT_FALSE(stick.ProcessMouseButtonEvent(true, MouseBtn::MIDDLE));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(true, MouseBtn::LEFT));
    EXPECT_EQ(Read(stick), std::make_pair(-85, 0));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(false, MouseBtn::LEFT));
    // A wheel flick holds the direction for as long as its buffered value lasts.
    Wheel(-2, 0);
    // The flick of -2 holds Left at full deflection for this Wheel call and the next, and the
    // third finds it used up.
    EXPECT_EQ(Read(stick), std::make_pair(-85, 0));
    Wheel(0, 0);
    EXPECT_EQ(Read(stick), std::make_pair(-85, 0));
    Wheel(0, 0);
    EXPECT_EQ(Read(stick), std::make_pair(0, 0));
}

TEST_F(ControllerStickTest, RawPressBinding) {
    ControllerStick stick(0, StickIndex::RightStick);
    // The first request finds no input and starts the capture. K is then accepted although no
    // mapping uses it yet, but releasing it before the next request discards it, so it must be
    // pressed and still down when the binding is asked for.
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, ""));
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::K));
    EXPECT_FALSE(stick.ProcessKeyboardEvent(KbEventType::KeyUp, KbScancode::K));
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, ""));
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::K));
    EXPECT_TRUE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, ""));
    const json saved = SavedVariables()["Controllers"];
    EXPECT_EQ(saved["Port1"]["HasConfig"], 1);
    EXPECT_EQ(saved["Port1"]["RightStick"]["DownAxisDirectionMappingIds"], "P0-S1-D3-KB37,");
    EXPECT_EQ(saved["AxisDirectionMappings"]["P0-S1-D3-KB37"]["AxisDirectionMappingClass"],
              "KeyboardKeyToAxisDirectionMapping");
    // The capture is over: the key now drives the stick.
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, KbScancode::K));
    EXPECT_EQ(Read(stick), std::make_pair(0, -85));
    stick.ProcessKeyboardEvent(KbEventType::KeyUp, KbScancode::K);

    // Replacing it with a wheel direction over the popup.
    MouseOverPopup();
    // Passing an existing identifier makes this an edit: once the wheel supplies an input, the old
    // mapping and its record go, so Down ends with one entry and not two.
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, "P0-S1-D3-KB37"));
    Wheel(0, 1);
    EXPECT_TRUE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, "P0-S1-D3-KB37"));
    const auto down = stick.GetAllAxisDirectionMappingByDirection(Direction::Down);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down.begin()->first, "P0-S1-D3-WHEEL3");
    EXPECT_FALSE(SavedVariables()["Controllers"]["AxisDirectionMappings"].contains("P0-S1-D3-KB37"));
}

}  // namespace
