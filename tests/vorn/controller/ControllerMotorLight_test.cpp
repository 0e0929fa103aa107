/*
 * Tests how a port's rumble, LED and gyro components keep three things in step: the mappings in
 * memory, the identifier keys under the port, and the mapping records stored beside them. The
 * tests build components directly, change them, then read back the variables, the settings file or
 * the motor commands a MotorPad recorded. Ports count from zero in constructors and identifiers
 * but from one in keys, so port 1 owns P1 and Port2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controller_mapping_test_support.h"
#include "motor_light_test_support.h"
#include "vorn/controller/controldevice/controller/ControllerGyro.h"
#include "vorn/controller/controldevice/controller/ControllerLED.h"
#include "vorn/controller/controldevice/controller/ControllerRumble.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace {

using namespace Vorn;
using controller_test::MotorPad;
using Rumbles = std::vector<std::pair<Uint16, Uint16>>;

class ControllerMotorLightTest : public controller_test::MappingTest {
protected:
    bool FileSaved() { return std::filesystem::exists(Dir() / "settings.json"); }
    // Deleting the file makes the next save visible: FileSaved is true again only if something
    // wrote it after this call.
    void Unsave() { std::filesystem::remove(Dir() / "settings.json"); }
    std::string Text(const char* name) {
        // The null default separates an absent key from one holding an empty string, and the
        // fallback text keeps a null pointer out of std::string.
        const char* value = variables_->GetString(name, nullptr);
        return value ? value : "<none>";
    }
};

TEST_F(ControllerMotorLightTest, TheGyroKeepsItsKeyInStepWithItsMapping) {
    ControllerGyro gyro(1);
    float x = 3.0f;
    float y = -4.0f;
    gyro.UpdatePad(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, -4.0f);
    gyro.ClearGyroMapping();
    EXPECT_FALSE(FileSaved());

    gyro.SetGyroMapping(std::make_shared<SDLGyroMapping>(1, 0.5f, 0, 0, 0));
    EXPECT_FALSE(FileSaved());
    // Setting a mapping changes memory only. The record and the key that points at it are saved by
    // separate calls, and a reload needs both.
    gyro.GetGyroMapping()->SaveToConfig();
    gyro.SaveGyroMappingIdToConfig();
    EXPECT_EQ(Text(".Controllers.Port2.Gyro.GyroMappingId"), "P1");
    EXPECT_TRUE(gyro.HasMappingForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(gyro.HasMappingForPhysicalDeviceType(PhysicalDeviceType::Keyboard));

    // A second component on the same port starts empty and learns of the mapping only through the
    // configuration; 0.5 comes back as 50 percent.
    ControllerGyro reloaded(1);
    reloaded.ReloadGyroMappingFromConfig();
    ASSERT_NE(reloaded.GetGyroMapping(), nullptr);
    EXPECT_EQ(reloaded.GetGyroMapping()->GetSensitivityPercent(), 50);

    gyro.ClearGyroMapping();
    EXPECT_EQ(gyro.GetGyroMapping(), nullptr);
    EXPECT_EQ(Text(".Controllers.Port2.Gyro.GyroMappingId"), "<none>");
    EXPECT_EQ(Text(".Controllers.GyroMappings.P1.GyroMappingClass"), "<none>");
    // The gyro key was the port's only entry, so the emptied Port2 object has to vanish from the
    // file as well.
    EXPECT_FALSE(SavedVariables()["Controllers"].contains("Port2"));

    // A key naming a missing record leaves no mapping and loses the key.
    variables_->SetString(".Controllers.Port2.Gyro.GyroMappingId", "P1");
    reloaded.ReloadGyroMappingFromConfig();
    EXPECT_EQ(reloaded.GetGyroMapping(), nullptr);
    EXPECT_EQ(Text(".Controllers.Port2.Gyro.GyroMappingId"), "<none>");
}

TEST_F(ControllerMotorLightTest, RumbleAndLightListsLoadSaveAndClear) {
    ControllerRumble rumble(0);
    ControllerLED led(0);
    rumble.StartRumble();
    rumble.StopRumble();
    led.SetLEDColor(Color_RGB8{1, 2, 3});
    EXPECT_FALSE(FileSaved());

    // Defaults come whatever the device type.
    rumble.AddDefaultMappings(PhysicalDeviceType::Keyboard);
    EXPECT_EQ(Text(".Controllers.Port1.RumbleMappingIds"), "P0,");
    EXPECT_EQ(Text(".Controllers.RumbleMappings.P0.RumbleMappingClass"), "SDLRumbleMapping");
    EXPECT_TRUE(rumble.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));

    led.AddLEDMapping(std::make_shared<SDLLEDMapping>(0, 1, Color_RGB8{4, 5, 6}));
    led.GetAllLEDMappings().at("P0")->SaveToConfig();
    led.SaveLEDMappingIdsToConfig();
    // Empty pieces and unknown identifiers are passed on and skipped.
    variables_->SetString(".Controllers.Port1.LEDMappingIds", ",P0,,");
    // Loaded while the key and the record still exist, so this component keeps its own P0 after
    // the other one drops it below.
    ControllerLED reloadedLED(0);
    reloadedLED.ReloadAllMappingsFromConfig();
    ASSERT_EQ(reloadedLED.GetAllLEDMappings().size(), 1u);
    EXPECT_EQ(reloadedLED.GetAllLEDMappings().at("P0")->GetSavedColor(), (Color_RGB8{4, 5, 6}));

    // Clearing an identifier the map lacks still saves the list.
    Unsave();
    led.ClearLEDMapping("P9");
    EXPECT_TRUE(FileSaved());
    // Clearing by identifier only takes P0 off the list. Its record stays, and the later clear by
    // device type on the other component erases it.
    led.ClearLEDMappingId("P0");
    EXPECT_TRUE(led.GetAllLEDMappings().empty());
    EXPECT_EQ(Text(".Controllers.LEDMappings.P0.LEDMappingClass"), "SDLLEDMapping");
    reloadedLED.ClearAllMappingsForDeviceType(PhysicalDeviceType::Keyboard);
    EXPECT_EQ(reloadedLED.GetAllLEDMappings().size(), 1u);
    reloadedLED.ClearAllMappingsForDeviceType(PhysicalDeviceType::SDLGamepad);
    EXPECT_TRUE(reloadedLED.GetAllLEDMappings().empty());
    EXPECT_EQ(Text(".Controllers.LEDMappings.P0.LEDMappingClass"), "<none>");
    EXPECT_EQ(Text(".Controllers.Port1.LEDMappingIds"), "<none>");

    rumble.ClearAllMappings();
    EXPECT_TRUE(rumble.GetAllRumbleMappings().empty());
    EXPECT_EQ(Text(".Controllers.Port1.RumbleMappingIds"), "<none>");
    EXPECT_EQ(Text(".Controllers.RumbleMappings.P0.RumbleMappingClass"), "<none>");
}

TEST_F(ControllerMotorLightTest, RawBindingTwiceKeepsOneMappingAndOneRecord) {
    ASSERT_TRUE(StartSDL());
    MotorPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    ControllerRumble rumble(0);
    ControllerLED led(0);
    EXPECT_FALSE(rumble.AddRumbleMappingFromRawPress());
    EXPECT_FALSE(led.AddLEDMappingFromRawPress());
    EXPECT_EQ(variables_->GetInteger(".Controllers.Port1.HasConfig", 0), 0);

    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    ASSERT_TRUE(rumble.AddRumbleMappingFromRawPress());
    // The button is still held, so this builds P0 again; the equal identifier replaces the entry
    // instead of adding a second.
    ASSERT_TRUE(rumble.AddRumbleMappingFromRawPress());
    ASSERT_TRUE(led.AddLEDMappingFromRawPress());
    EXPECT_EQ(rumble.GetAllRumbleMappings().size(), 1u);
    EXPECT_EQ(led.GetAllLEDMappings().size(), 1u);
    EXPECT_EQ(variables_->GetInteger(".Controllers.Port1.HasConfig", 0), 1);
    const auto saved = SavedVariables()["Controllers"];
    EXPECT_EQ(saved["RumbleMappings"].size(), 1u);
    EXPECT_EQ(saved["RumbleMappings"]["P0"]["HighFrequencyIntensity"], 50);
    EXPECT_EQ(saved["Port1"]["RumbleMappingIds"], "P0,");
    EXPECT_EQ(saved["Port1"]["LEDMappingIds"], "P0,");
}

TEST_F(ControllerMotorLightTest, MotorsStopWhenAMappingLeavesTheComponent) {
    ASSERT_TRUE(StartSDL());
    MotorPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    {
        ControllerRumble rumble(0);
        rumble.AddRumbleMapping(std::make_shared<SDLRumbleMapping>(0, 50, 50));
        rumble.StartRumble();
        rumble.ClearRumbleMapping("P0");
        // 50 percent of 65535 is 32767.5, cut to 32767. Comparing the whole list also shows that
        // clearing sends exactly one stop.
        EXPECT_EQ(pad.rumbles, (Rumbles{{32767, 32767}, {0, 0}}));

        rumble.AddRumbleMapping(std::make_shared<SDLRumbleMapping>(0, 100, 100));
        rumble.StartRumble();
        // The new mapping has the identifier P0 too, so it displaces the running one, which must
        // be stopped or its motors would keep turning. 1 percent of 65535 is 655.35, sent as 655.
        rumble.AddRumbleMapping(std::make_shared<SDLRumbleMapping>(0, 1, 1));
        EXPECT_EQ(pad.rumbles.back(), (std::pair<Uint16, Uint16>{0, 0}));
        rumble.StartRumble();
        EXPECT_EQ(pad.rumbles.back(), (std::pair<Uint16, Uint16>{655, 655}));
    }
    // The component's end stops its mappings too.
    EXPECT_EQ(pad.rumbles.back(), (std::pair<Uint16, Uint16>{0, 0}));
    // Three starts and three stops: a mapping already stopped by clearing or replacement causes no
    // further stop at the pad when it goes away.
    EXPECT_EQ(pad.rumbles.size(), 6u);
}

}  // namespace
