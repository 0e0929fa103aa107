/*
 * Checks the tables of default mappings, both the general class and the title's own, and the
 * stored thresholds for SDL axes. For the tables the main question is what an empty one means:
 * depending on the setter it restores stick defaults, leaves the stored table alone, or is stored
 * as it is. The title's class differs in filling empty button tables from its own lists, at
 * construction and again through a setter called on the base. The threshold tests run against a
 * real settings file, since those values are read when the object is built, changed in memory by
 * the setters, and written out by SaveToConfig.
 */
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vorn_test_support.h"

namespace {

using Vorn::Direction;
using Vorn::KbScancode;
using Vorn::StickIndex;

using KeyboardStick = std::vector<std::pair<Direction, KbScancode>>;
using AxisStick = std::vector<std::pair<Direction, std::pair<SDL_GameControllerAxis, int32_t>>>;

// The pairs are compared as a vector, so their order (left, right, up, down) is part of what the
// tests expect.
const KeyboardStick kWasd = {
    {Direction::Left, KbScancode::A}, {Direction::Right, KbScancode::D},
    {Direction::Up, KbScancode::W},   {Direction::Down, KbScancode::S},
};
// The second number is the direction along the axis. SDL's vertical stick axes grow downwards, so
// Up is -1 and Down is 1.
const AxisStick kLeftAxes = {
    {Direction::Left, {SDL_CONTROLLER_AXIS_LEFTX, -1}}, {Direction::Right, {SDL_CONTROLLER_AXIS_LEFTX, 1}},
    {Direction::Up, {SDL_CONTROLLER_AXIS_LEFTY, -1}},   {Direction::Down, {SDL_CONTROLLER_AXIS_LEFTY, 1}},
};
const AxisStick kRightAxes = {
    {Direction::Left, {SDL_CONTROLLER_AXIS_RIGHTX, -1}}, {Direction::Right, {SDL_CONTROLLER_AXIS_RIGHTX, 1}},
    {Direction::Up, {SDL_CONTROLLER_AXIS_RIGHTY, -1}},   {Direction::Down, {SDL_CONTROLLER_AXIS_RIGHTY, 1}},
};

TEST(ControllerDefaultMappingsTest, EmptyTablesGiveTheStickDefaultsAndNothingElse) {
    Vorn::ControllerDefaultMappings defaults;
    EXPECT_TRUE(defaults.GetDefaultKeyboardKeyToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToAxisDirectionMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLAxisDirectionToButtonMappings().empty());
    const auto keyboardSticks = defaults.GetDefaultKeyboardKeyToAxisDirectionMappings();
    // An assertion that ends the test, because at() below would throw if the left stick were
    // absent. The right stick has no keyboard defaults, hence one entry here against two for the
    // SDL axes.
    ASSERT_EQ(keyboardSticks.size(), 1u);
    EXPECT_EQ(keyboardSticks.at(StickIndex::LeftStick), kWasd);
    const auto axisSticks = defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings();
    ASSERT_EQ(axisSticks.size(), 2u);
    EXPECT_EQ(axisSticks.at(StickIndex::LeftStick), kLeftAxes);
    EXPECT_EQ(axisSticks.at(StickIndex::RightStick), kRightAxes);
}

TEST(ControllerDefaultMappingsTest, EachSetterHasItsOwnRuleForAnEmptyTable) {
    Vorn::ControllerDefaultMappings defaults;

    // Keyboard to stick: an empty table rewrites only the left stick.
    const KeyboardStick arrows = {{Direction::Up, KbScancode::ArrowUp}};
    // Both sticks get the arrow table first, so that the empty call after it shows its effect on
    // one and not on the other: the left goes back to WASD and the right keeps its arrows.
    defaults.SetDefaultKeyboardKeyToAxisDirectionMappings(
        {{StickIndex::LeftStick, arrows}, {StickIndex::RightStick, arrows}});
    defaults.SetDefaultKeyboardKeyToAxisDirectionMappings({});
    auto keyboardSticks = defaults.GetDefaultKeyboardKeyToAxisDirectionMappings();
    EXPECT_EQ(keyboardSticks.at(StickIndex::LeftStick), kWasd);
    EXPECT_EQ(keyboardSticks.at(StickIndex::RightStick), arrows);

    // SDL button to stick: an empty table keeps the stored one.
    const std::vector<std::pair<Direction, SDL_GameControllerButton>> dpad = {
        {Direction::Up, SDL_CONTROLLER_BUTTON_DPAD_UP}};
    defaults.SetDefaultSDLButtonToAxisDirectionMappings({{StickIndex::LeftStick, dpad}});
    defaults.SetDefaultSDLButtonToAxisDirectionMappings({});
    // Still one entry, so the empty call before it was ignored. This table therefore cannot be
    // cleared through its setter.
    ASSERT_EQ(defaults.GetDefaultSDLButtonToAxisDirectionMappings().size(), 1u);
    EXPECT_EQ(defaults.GetDefaultSDLButtonToAxisDirectionMappings().at(StickIndex::LeftStick), dpad);

    // SDL axis to stick: an empty table puts both sticks back on their axes.
    defaults.SetDefaultSDLAxisDirectionToAxisDirectionMappings(
        {{StickIndex::LeftStick, {{Direction::Left, {SDL_CONTROLLER_AXIS_RIGHTX, 1}}}}});
    // A table with content is stored as given: the right stick is absent and does not get its
    // default axes. Only the empty table below brings both back.
    EXPECT_EQ(defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings().size(), 1u);
    defaults.SetDefaultSDLAxisDirectionToAxisDirectionMappings({});
    EXPECT_EQ(defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings().at(StickIndex::LeftStick), kLeftAxes);
    EXPECT_EQ(defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings().at(StickIndex::RightStick), kRightAxes);

    // The button tables take an empty table as it is.
    defaults.SetDefaultKeyboardKeyToButtonMappings({{1, {KbScancode::X}}});
    defaults.SetDefaultSDLButtonToButtonMappings({{1, {SDL_CONTROLLER_BUTTON_A}}});
    defaults.SetDefaultSDLAxisDirectionToButtonMappings({{1, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}}});
    // Each of the three tables was given an entry just before, so an empty result here comes from
    // the setter and not from the initial state.
    defaults.SetDefaultKeyboardKeyToButtonMappings({});
    defaults.SetDefaultSDLButtonToButtonMappings({});
    defaults.SetDefaultSDLAxisDirectionToButtonMappings({});
    EXPECT_TRUE(defaults.GetDefaultKeyboardKeyToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLAxisDirectionToButtonMappings().empty());
}

TEST(ControllerDefaultMappingsTest, TheTitleTablesFillOnlyWhatWasGivenEmpty) {
    Quarrow::Legacy::ControllerDefaultMappings title;
    const auto keyboard = title.GetDefaultKeyboardKeyToButtonMappings();
    const auto buttons = title.GetDefaultSDLButtonToButtonMappings();
    const auto axes = title.GetDefaultSDLAxisDirectionToButtonMappings();
    // The counts belong together: the 8 SDL buttons and the 6 axis directions cover the same 14
    // bitmasks as the keyboard, each bitmask once. A control moved from a button to an axis has to
    // change both numbers.
    EXPECT_EQ(keyboard.size(), 14u);
    EXPECT_EQ(buttons.size(), 8u);
    EXPECT_EQ(axes.size(), 6u);
    EXPECT_TRUE(title.GetDefaultSDLButtonToAxisDirectionMappings().empty());
    EXPECT_EQ(title.GetDefaultKeyboardKeyToAxisDirectionMappings().at(StickIndex::LeftStick), kWasd);
    EXPECT_EQ(title.GetDefaultSDLAxisDirectionToAxisDirectionMappings().size(), 2u);
    // One input per bitmask. With the table sizes above and the lookups below, this fixes the
    // tables exactly: an additional key on a bitmask would fail here, a wrong one in the lookup.
    for (const auto& [bitmask, keys] : keyboard) EXPECT_EQ(keys.size(), 1u) << bitmask;
    for (const auto& [bitmask, inputs] : buttons) EXPECT_EQ(inputs.size(), 1u) << bitmask;
    for (const auto& [bitmask, inputs] : axes) EXPECT_EQ(inputs.size(), 1u) << bitmask;

    const struct {
        uint32_t bitmask;
        KbScancode key;
    } keys[] = {
        {0x8000, KbScancode::X},          {0x4000, KbScancode::C},         {0x0020, KbScancode::E},
        {0x0010, KbScancode::R},          {0x2000, KbScancode::Z},         {0x1000, KbScancode::Space},
        {0x0008, KbScancode::ArrowUp},    {0x0004, KbScancode::ArrowDown}, {0x0002, KbScancode::ArrowLeft},
        {0x0001, KbScancode::ArrowRight}, {0x0800, KbScancode::T},         {0x0400, KbScancode::G},
        {0x0200, KbScancode::F},          {0x0100, KbScancode::H},
    };
    // at() throws if a bitmask is missing from the table. A failed comparison prints the bitmask
    // in decimal, so 0x8000 shows as 32768.
    for (const auto& test : keys) EXPECT_EQ(keyboard.at(test.bitmask).count(test.key), 1u) << test.bitmask;
    // The number itself matters because it is written into identifiers: a mapping to this key ends
    // in KB328.
    EXPECT_EQ(static_cast<int>(KbScancode::ArrowUp), 328);
    EXPECT_EQ(static_cast<int>(KbScancode::ArrowRight), 333);

    const struct {
        uint32_t bitmask;
        SDL_GameControllerButton button;
    } sdlButtons[] = {
        {0x8000, SDL_CONTROLLER_BUTTON_A},         {0x4000, SDL_CONTROLLER_BUTTON_B},
        {0x0020, SDL_CONTROLLER_BUTTON_LEFTSHOULDER}, {0x1000, SDL_CONTROLLER_BUTTON_START},
        {0x0800, SDL_CONTROLLER_BUTTON_DPAD_UP},   {0x0400, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {0x0200, SDL_CONTROLLER_BUTTON_DPAD_LEFT}, {0x0100, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    };
    for (const auto& test : sdlButtons) EXPECT_EQ(buttons.at(test.bitmask).count(test.button), 1u) << test.bitmask;

    // The triggers use direction 1 since SDL reports them from zero upwards, while the right stick
    // needs both signs to serve four bitmasks.
    const struct {
        uint32_t bitmask;
        SDL_GameControllerAxis axis;
        int32_t direction;
    } sdlAxes[] = {
        {0x0010, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1}, {0x2000, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1},
        {0x0008, SDL_CONTROLLER_AXIS_RIGHTY, -1},      {0x0004, SDL_CONTROLLER_AXIS_RIGHTY, 1},
        {0x0002, SDL_CONTROLLER_AXIS_RIGHTX, -1},      {0x0001, SDL_CONTROLLER_AXIS_RIGHTX, 1},
    };
    for (const auto& test : sdlAxes) {
        // Compares the whole list, so the axis, its direction and the absence of further inputs
        // are checked at once.
        EXPECT_EQ(axes.at(test.bitmask), (std::vector<std::pair<SDL_GameControllerAxis, int32_t>>{
                                             {test.axis, test.direction}}))
            << test.bitmask;
    }

    // Given tables are kept as they are: nothing of the title's is merged in.
    const Vorn::DefaultKeyboardKeyToButtonMappings ownKeys = {{0x8000, {KbScancode::Enter}}};
    const Vorn::DefaultSDLAxisDirectionToButtonMappings ownAxes = {{0x0010, {{SDL_CONTROLLER_AXIS_LEFTY, -1}}}};
    // Two tables are given and the rest are empty. The given ones come back with their single
    // entry, while the empty table of SDL buttons is filled with the title's 8.
    Quarrow::Legacy::ControllerDefaultMappings given(ownKeys, {}, {}, {}, ownAxes, {});
    EXPECT_EQ(given.GetDefaultKeyboardKeyToButtonMappings(), ownKeys);
    EXPECT_EQ(given.GetDefaultSDLAxisDirectionToButtonMappings(), ownAxes);
    EXPECT_EQ(given.GetDefaultSDLButtonToButtonMappings().size(), 8u);
    // Through the base: the title's setter fills an empty table later too.
    Vorn::ControllerDefaultMappings& base = given;
    // The call must reach the title's override although it is made through the base. The single
    // Enter entry is then replaced by the 14 title keys, whereas the general class would store the
    // empty table.
    base.SetDefaultKeyboardKeyToButtonMappings({});
    EXPECT_EQ(given.GetDefaultKeyboardKeyToButtonMappings().size(), 14u);
}

// Builds a context with configuration and console variables for each test, so thresholds set in
// one test do not carry over to the next through variables_.
class GlobalSDLDeviceSettingsTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        // The base's setup runs first, because settings.json is later read from the directory it
        // provides. If an assertion below fails, googletest skips the test body, so variables_ is
        // not used while null.
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        variables_ = context->GetConsoleVariables();
    }
    std::shared_ptr<Vorn::ConsoleVariable> variables_;
};

// These two keys have to match the ones GlobalSDLDeviceSettings uses. With a different spelling
// the object would keep its 25 and the reads below would return their fallback.
constexpr const char* kStickKey = ".Controllers.GlobalSDLDeviceSettings.StickAxisThresholdPercentage";
constexpr const char* kTriggerKey = ".Controllers.GlobalSDLDeviceSettings.TriggerAxisThresholdPercentage";

TEST_F(GlobalSDLDeviceSettingsTest, ThresholdsDefaultTo25AndAreReadWhenBuilt) {
    Vorn::GlobalSDLDeviceSettings defaults;
    EXPECT_EQ(defaults.GetStickAxisThresholdPercentage(), 25);
    EXPECT_EQ(defaults.GetTriggerAxisThresholdPercentage(), 25);

    variables_->SetInteger(kStickKey, 40);
    // A negative percentage comes back unchanged from the getter, so code using the thresholds
    // cannot count on a range from 0 to 100.
    variables_->SetInteger(kTriggerKey, -7);  // taken as it is
    Vorn::GlobalSDLDeviceSettings read;
    EXPECT_EQ(read.GetStickAxisThresholdPercentage(), 40);
    EXPECT_EQ(read.GetTriggerAxisThresholdPercentage(), -7);
    // The object built before the keys were set keeps 25. A changed setting is seen only by an
    // object built afterwards.
    EXPECT_EQ(defaults.GetStickAxisThresholdPercentage(), 25);
}

TEST_F(GlobalSDLDeviceSettingsTest, SaveWritesBothKeysAndEraseRemovesThemButNotTheValues) {
    Vorn::GlobalSDLDeviceSettings settings;
    settings.SetStickAxisThresholdPercentage(60);
    settings.SetTriggerAxisThresholdPercentage(10);
    // The fallback 0 differs from both the default 25 and the new 60, so getting it back means
    // that the key has not been written.
    EXPECT_EQ(variables_->GetInteger(kStickKey, 0), 0) << "the setters do not save";
    settings.SaveToConfig();
    EXPECT_EQ(variables_->GetInteger(kStickKey, 0), 60);
    EXPECT_EQ(variables_->GetInteger(kTriggerKey, 0), 10);
    // Looks into the file itself, since the variables alone would not show that SaveToConfig also
    // wrote to disk.
    const std::string saved = vorn_test::ReadFile(Dir() / "settings.json");
    EXPECT_NE(saved.find("StickAxisThresholdPercentage"), std::string::npos) << saved;

    settings.EraseFromConfig();
    // The fallback is -1 this time, to tell a removed key from one that was merely set to 0.
    EXPECT_EQ(variables_->GetInteger(kStickKey, -1), -1);
    EXPECT_EQ(variables_->GetInteger(kTriggerKey, -1), -1);
    // Both key names end in this text, so one search covers the two of them.
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "settings.json").find("ThresholdPercentage"), std::string::npos);
    EXPECT_EQ(settings.GetStickAxisThresholdPercentage(), 60);
    EXPECT_EQ(settings.GetTriggerAxisThresholdPercentage(), 10);
    // With the keys gone a new object starts from 25 again, while the old one still holds 60 and
    // could save it back.
    EXPECT_EQ(Vorn::GlobalSDLDeviceSettings().GetStickAxisThresholdPercentage(), 25);
}

}  // namespace
