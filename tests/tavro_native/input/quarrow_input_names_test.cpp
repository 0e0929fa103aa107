/*
 * Checks the tables that pair input enum values with their text names, and the lookups in both
 * directions. One shared template walks a table row by row, parses each name, compares the value
 * and asks for the name back; the tests call it with a fixed row count and then probe values that
 * have no row. The last test covers the mapping that turns controller motion sources into a stick
 * source for the camera.
 */
#include "tavro_native/input/quarrow_input_names.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace Quarrow::Input {
namespace {

// Every row names and parses back, except an alias row ("unbound") that parses to the value of an
// earlier row and never names.
template <typename Value, std::size_t N, typename NameFn, typename ParseFn>
void ExpectTableRoundTrips(const std::array<NameRow<Value>, N>& table, NameFn name_of, ParseFn parse,
                           std::size_t expected_rows) {
    // The row count is pinned, so adding or removing a row fails here until the number in the
    // calling test is changed too.
    ASSERT_EQ(N, expected_rows);
    std::set<std::string> seen;
    for (const NameRow<Value>& row : table) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(seen.insert(std::string(row.name)).second) << "duplicate name";
        Value parsed{};
        // The fatal form leaves only this helper on failure; the calling test still runs its
        // remaining checks.
        ASSERT_TRUE(parse(row.name, &parsed));
        EXPECT_EQ(parsed, row.value);
        if (row.name == "unbound") {
            EXPECT_STRNE(name_of(row.value), "unbound");
        } else {
            EXPECT_STREQ(name_of(row.value), std::string(row.name).c_str());
        }
    }
    // A failed parse must leave the output alone. Starting from the last row's value makes a stray
    // write of a zero or first-row value visible. Names match exactly: a capital letter, an empty
    // string and a trailing space are all refused.
    Value untouched = table[N - 1].value;
    EXPECT_FALSE(parse("Escape", &untouched));
    EXPECT_FALSE(parse("", &untouched));
    EXPECT_FALSE(parse(std::string(table[0].name) + " ", &untouched));
    EXPECT_EQ(untouched, table[N - 1].value);
    // A null output makes the parse fail even for a name that is in the table.
    EXPECT_FALSE(parse(table[0].name, nullptr));
}

TEST(InputNames, HardwareProfiles) {
    ExpectTableRoundTrips(kHardwareProfiles, HardwareProfileName, ParseHardwareProfile, 3);
    EXPECT_STREQ(HardwareProfileName(HardwareProfile{3}), "unknown");
}

TEST(InputNames, ControlProfiles) {
    ExpectTableRoundTrips(kControlProfiles, ControlProfileName, ParseControlProfile, 4);
    EXPECT_STREQ(ControlProfileName(ControlProfile::Custom), "custom");
    EXPECT_STREQ(ControlProfileName(ControlProfile{4}), "unknown");
}

TEST(InputNames, AnalogSticks) {
    ExpectTableRoundTrips(kAnalogSticks, AnalogStickName, ParseAnalogStick, 3);
    EXPECT_STREQ(AnalogStickName(AnalogStick{3}), "unknown");
}

TEST(InputNames, MotionSources) {
    ExpectTableRoundTrips(kMotionSources, MotionSourceName, ParseMotionSource, 8);
    EXPECT_STREQ(MotionSourceName(MotionSource::ControllerAccelerometer), "controller_accelerometer");
    EXPECT_STREQ(MotionSourceName(MotionSource{8}), "unknown");
}

TEST(InputNames, DigitalControls) {
    ExpectTableRoundTrips(kDigitalControls, DigitalControlName, ParseDigitalControl, 22);
    // The 22 rows must stay in value order, 0 to 21, so a row inserted or moved without matching
    // enum values fails here.
    for (std::size_t i = 0; i < kDigitalControls.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kDigitalControls[i].value), i);  // indexed by value
    }
    EXPECT_STREQ(DigitalControlName(DigitalControl{22}), "unknown");
}

TEST(InputNames, KeyboardKeys) {
    ExpectTableRoundTrips(kKeyboardKeys, KeyboardKeyName, ParseKeyboardKey, 60);
    EXPECT_STREQ(KeyboardKeyName(KeyboardKey::None), "none");
    // Starts from a value other than None, so the check below passes only if the alias really
    // writes its result.
    KeyboardKey key{99};
    ASSERT_TRUE(ParseKeyboardKey("unbound", &key));
    EXPECT_EQ(key, KeyboardKey::None);
    // Spot checks against the set-1 codes the window is asked about.
    const std::pair<const char*, std::uint32_t> codes[] = {
        {"escape", 1}, {"w", 17}, {"enter", 28}, {"space", 57}, {"numpad_2", 80}, {"arrow_right", 333}};
    for (const auto& [name, code] : codes) {
        ASSERT_TRUE(ParseKeyboardKey(name, &key)) << name;
        EXPECT_EQ(static_cast<std::uint32_t>(key), code) << name;
    }
    // 26 lies between the listed codes 17 and 28 but has no row, so a gap inside the range reads
    // as unknown too.
    EXPECT_STREQ(KeyboardKeyName(KeyboardKey{26}), "unknown");
}

TEST(InputNames, MouseButtons) {
    ExpectTableRoundTrips(kMouseButtons, MouseButtonName, ParseMouseButton, 6);
    EXPECT_STREQ(MouseButtonName(MouseButton::None), "none");
    // Six rows with distinct values, none of them 5, mean the values are not simply 0 to 5. A
    // row's position therefore cannot stand in for its value here.
    EXPECT_STREQ(MouseButtonName(MouseButton{5}), "unknown");
    EXPECT_STREQ(MouseButtonName(MouseButton{200}), "unknown");
    MouseButton button = MouseButton::Left;
    EXPECT_FALSE(ParseMouseButton("unbound", &button));  // the mouse table has no such row
    EXPECT_EQ(button, MouseButton::Left);
}

TEST(InputNames, GamepadButtons) {
    ExpectTableRoundTrips(kGamepadButtons, GamepadButtonName, ParseGamepadButton, 19);
    EXPECT_STREQ(GamepadButtonName(GamepadButton::None), "none");
    EXPECT_STREQ(GamepadButtonName(GamepadButton::RightTrigger), "right_trigger");
    // The 19 rows include the alias, leaving 18 distinct values. 17 is not among them, so these
    // values have a gap as well.
    EXPECT_STREQ(GamepadButtonName(GamepadButton{17}), "unknown");
    GamepadButton button = GamepadButton::A;
    ASSERT_TRUE(ParseGamepadButton("unbound", &button));
    EXPECT_EQ(button, GamepadButton::None);
}

TEST(NormalizeCameraSource, ControllerSourcesBecomeTheRightStick) {
    for (const NameRow<MotionSource>& row : kMotionSources) {
        const int value = static_cast<int>(row.value);
        // Values 4, 5 and 6 are replaced; the other rows pass through unchanged. Renumbering the
        // enum breaks this range.
        const MotionSource expected = value >= 4 && value <= 6 ? MotionSource::RightStick : row.value;
        EXPECT_EQ(NormalizeCameraSource(row.value), expected) << row.name;
    }
    // A value past the eight rows is returned as it is, not replaced by a default.
    EXPECT_EQ(NormalizeCameraSource(MotionSource{9}), MotionSource{9});
}

}  // namespace
}  // namespace Quarrow::Input
