/*
 * Checks how rumble, LED and gyro mappings are read from stored settings, written back, bound from
 * raw controller input and sent to a pad. Records go into the variable store that the fixture
 * provides, a factory turns them into a mapping or refuses them, and the tests then look at the
 * mapping, the store and the saved settings file. Output tests attach virtual pads that log the
 * motor strengths and light colours they receive, while gyro readings come from a scripted table.
 * Pads must be attached and Refresh run before a mapping can find them on port 0.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller_mapping_test_support.h"
#include "motor_light_test_support.h"
#include "vorn/controller/controldevice/controller/mapping/MappingServices.h"
#include "vorn/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"
#include "vorn/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace {

using namespace Vorn;
using controller_test::MotorPad;
using Rumbles = std::vector<std::pair<Uint16, Uint16>>;
using Lights = std::vector<std::array<Uint8, 3>>;

// Shared fixture for the motor, light and gyro tests. It adds lookups into the store, the settings
// file and the controllers of port 0, and owns the scripted gyroscopes that some tests install in
// MappingServices.
class MotorLightMappingTest : public controller_test::MappingTest {
protected:
    void TearDown() override {
        // MappingServices may still hold a pointer to gyros_, which dies with this fixture, so the
        // pointer is reset before the base class tears down and before the next test starts.
        MappingServices::UseControllerFeatures(nullptr);
        MappingTest::TearDown();
    }
    // Whether the store holds a string, integer, float or colour of that name.
    bool Exists(const std::string& name) {
        // Each typed getter is given a fallback that the tests never store, so getting anything
        // else back means the variable exists. A variable that really held -7, -7.0 or the colour
        // 7, 7, 7 would count as absent, so test records must avoid those values.
        const char* n = name.c_str();
        return variables_->GetString(n, nullptr) != nullptr || variables_->GetInteger(n, -7) != -7 ||
               variables_->GetFloat(n, -7.0f) != -7.0f || variables_->GetColor24(n, Color_RGB8{7, 7, 7}) != Color_RGB8{7, 7, 7};
    }
    // This proves a save only if the file was deleted beforehand, because an earlier save leaves
    // it in place.
    bool FileSaved() { return std::filesystem::exists(Dir() / "settings.json"); }
    // The port's controllers in the order the device manager's map visits them.
    std::vector<SDL_GameController*> PortOrder() {
        std::vector<SDL_GameController*> order;
        for (const auto& [id, controller] : MappingServices::PortGamepads(0)) order.push_back(controller);
        return order;
    }
    SDL_GameController* ControllerOf(const MotorPad& pad) {
        // Call Refresh first: at() throws when the pad's instance id is not yet among the gamepads
        // connected to port 0.
        return deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).at(pad.InstanceId());
    }

    controller_test::ScriptedGyros gyros_;
};

TEST_F(MotorLightMappingTest, RecordReadersCheckTheValuesBeforeTheClass) {
    struct Case {
        const char* name;
        std::function<void(ConsoleVariable&)> write;
        std::function<bool()> read;  // true when a mapping came back
        std::vector<std::string> fields;
        const char* kind;  // below ".Controllers."
        // Three outcomes are expected. A valid record loads and stays, a record with a missing or
        // out-of-range value is refused and erased, and a record with good values but a foreign
        // class is refused yet left alone. That is why loads and cleared are separate flags.
        bool loads;
        bool cleared;
    };
    const std::string gyro = ".Controllers.GyroMappings.P0";
    const std::string rumble = ".Controllers.RumbleMappings.P0";
    const std::string led = ".Controllers.LEDMappings.P0";
    const auto readGyro = [] { return GyroMappingFactory::CreateGyroMappingFromConfig(0, "P0") != nullptr; };
    const auto readRumble = [] { return RumbleMappingFactory::CreateRumbleMappingFromConfig(0, "P0") != nullptr; };
    const auto readLED = [] { return LEDMappingFactory::CreateLEDMappingFromConfig(0, "P0") != nullptr; };
    // The writers capture by value, since they run from the table long after this lambda has
    // returned. NeutralPitch is written in each case so that a field which is itself valid can
    // show whether the whole record was erased.
    const auto gyroRecord = [&](const char* mappingClass, bool withSensitivity, float sensitivity) {
        return [=](ConsoleVariable& v) {
            v.SetString((gyro + ".GyroMappingClass").c_str(), mappingClass);
            if (withSensitivity) v.SetFloat((gyro + ".Sensitivity").c_str(), sensitivity);
            v.SetFloat((gyro + ".NeutralPitch").c_str(), 0.25f);
        };
    };
    const auto rumbleRecord = [&](const char* mappingClass, int low, int high) {
        return [=](ConsoleVariable& v) {
            v.SetString((rumble + ".RumbleMappingClass").c_str(), mappingClass);
            v.SetInteger((rumble + ".LowFrequencyIntensity").c_str(), low);
            // Passing -2 leaves the field out altogether, which tests a missing value, while -1
            // would still be written as a real, out-of-range one. The LED writer treats its source
            // the same way.
            if (high >= -1) v.SetInteger((rumble + ".HighFrequencyIntensity").c_str(), high);
        };
    };
    const auto ledRecord = [&](const char* mappingClass, int source) {
        return [=](ConsoleVariable& v) {
            v.SetString((led + ".LEDMappingClass").c_str(), mappingClass);
            if (source >= -1) v.SetInteger((led + ".ColorSource").c_str(), source);
            v.SetColor24((led + ".SavedColor").c_str(), Color_RGB8{1, 2, 3});
        };
    };
    // Only fields that each case of the kind writes are listed. An optional one such as
    // Sensitivity would look erased in the case that never stored it.
    const std::vector<std::string> gyroFields = {gyro + ".GyroMappingClass", gyro + ".NeutralPitch"};
    const std::vector<std::string> rumbleFields = {rumble + ".RumbleMappingClass", rumble + ".LowFrequencyIntensity"};
    const std::vector<std::string> ledFields = {led + ".LEDMappingClass", led + ".SavedColor"};
    // The limits are tested from both sides: sensitivity 1.0 loads and 1.01 does not, intensity
    // 100 loads and 101 does not, colour source 2 loads and 3 does not.
    const Case cases[] = {
        {"gyro without sensitivity", gyroRecord("SDLGyroMapping", false, 0), readGyro, gyroFields, "GyroMappings", false, true},
        {"gyro sensitivity 0.0", gyroRecord("SDLGyroMapping", true, 0.0f), readGyro, gyroFields, "GyroMappings", true, false},
        {"gyro sensitivity 1.0", gyroRecord("SDLGyroMapping", true, 1.0f), readGyro, gyroFields, "GyroMappings", true, false},
        {"gyro sensitivity 1.01", gyroRecord("SDLGyroMapping", true, 1.01f), readGyro, gyroFields, "GyroMappings", false, true},
        {"gyro sensitivity negative", gyroRecord("SDLGyroMapping", true, -0.01f), readGyro, gyroFields, "GyroMappings", false, true},
        {"gyro of another class", gyroRecord("SDLRumbleMapping", true, 0.5f), readGyro, gyroFields, "GyroMappings", false, false},
        {"rumble 100/101", rumbleRecord("SDLRumbleMapping", 100, 101), readRumble, rumbleFields, "RumbleMappings", false, true},
        {"rumble 0/100", rumbleRecord("SDLRumbleMapping", 0, 100), readRumble, rumbleFields, "RumbleMappings", true, false},
        {"rumble negative", rumbleRecord("SDLRumbleMapping", -5, 50), readRumble, rumbleFields, "RumbleMappings", false, true},
        {"rumble without high", rumbleRecord("SDLRumbleMapping", 50, -2), readRumble, rumbleFields, "RumbleMappings", false, true},
        {"rumble of another class", rumbleRecord("SDLLEDMapping", 50, 50), readRumble, rumbleFields, "RumbleMappings", false, false},
        {"LED source 3", ledRecord("SDLLEDMapping", 3), readLED, ledFields, "LEDMappings", false, true},
        {"LED without source", ledRecord("SDLLEDMapping", -2), readLED, ledFields, "LEDMappings", false, true},
        {"LED source 2", ledRecord("SDLLEDMapping", 2), readLED, ledFields, "LEDMappings", true, false},
        {"LED of another class", ledRecord("SDLGyroMapping", 1), readLED, ledFields, "LEDMappings", false, false},
    };
    for (const Case& c : cases) {
        c.write(*variables_);
        EXPECT_EQ(c.read(), c.loads) << c.name;
        for (const auto& field : c.fields) EXPECT_EQ(Exists(field), !c.cleared) << c.name << " " << field;
        if (c.cleared) {
            // The saved file holds none of the refused record's fields either.
            const auto saved = SavedVariables();
            // The contains checks run from the outside in, so the lookups behind them touch only
            // keys that exist.
            EXPECT_FALSE(saved.contains("Controllers") && saved["Controllers"].contains(c.kind) &&
                         saved["Controllers"][c.kind].contains("P0"))
                << c.name << " " << saved.dump();
        }
        // Records that loaded or had a foreign class are still in the store here. Clearing each
        // field under each prefix keeps a leftover value from filling the gap in a later case that
        // omits it on purpose.
        for (const auto& prefix : {gyro, rumble, led}) {
            for (const char* field : {"GyroMappingClass", "Sensitivity", "NeutralPitch", "RumbleMappingClass",
                                      "LowFrequencyIntensity", "HighFrequencyIntensity", "LEDMappingClass",
                                      "ColorSource", "SavedColor"}) {
                variables_->ClearVariable((prefix + "." + field).c_str());
            }
        }
    }
}

TEST_F(MotorLightMappingTest, ReadValuesReachTheMappings) {
    variables_->SetString(".Controllers.GyroMappings.P2.GyroMappingClass", "SDLGyroMapping");
    variables_->SetFloat(".Controllers.GyroMappings.P2.Sensitivity", 0.01f);
    variables_->SetFloat(".Controllers.GyroMappings.P2.NeutralYaw", -0.5f);
    // Port 1 is paired with the identifier P2 so that the two can be told apart: the fields are
    // read from the P2 record, while the port comes from the argument.
    const auto gyro = std::dynamic_pointer_cast<SDLGyroMapping>(GyroMappingFactory::CreateGyroMappingFromConfig(1, "P2"));
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(gyro->GetSensitivityPercent(), 1);
    EXPECT_FLOAT_EQ(gyro->GetSensitivity(), 0.01f);
    EXPECT_FLOAT_EQ(gyro->GetNeutralYaw(), -0.5f);
    // NeutralPitch was never stored, and unlike a missing sensitivity it does not make the record
    // invalid; it reads as 0.
    EXPECT_FLOAT_EQ(gyro->GetNeutralPitch(), 0.0f);
    // The port given wins over the one in the identifier.
    EXPECT_EQ(gyro->GetGyroMappingId(), "P1");
    EXPECT_EQ(gyro->GetPhysicalDeviceName(), "SDL Gamepad");
    EXPECT_EQ(gyro->GetPhysicalDeviceType(), PhysicalDeviceType::SDLGamepad);

    variables_->SetString(".Controllers.RumbleMappings.P0.RumbleMappingClass", "SDLRumbleMapping");
    variables_->SetInteger(".Controllers.RumbleMappings.P0.LowFrequencyIntensity", 0);
    variables_->SetInteger(".Controllers.RumbleMappings.P0.HighFrequencyIntensity", 100);
    const auto rumble =
        std::dynamic_pointer_cast<SDLRumbleMapping>(RumbleMappingFactory::CreateRumbleMappingFromConfig(0, "P0"));
    ASSERT_NE(rumble, nullptr);
    EXPECT_EQ(rumble->GetLowFrequencyMotorIntensity(), 0);
    // Stored percentages are scaled to SDL's 16-bit motor range, so 0 gives 0 and 100 gives 65535.
    EXPECT_EQ(rumble->GetHighFrequencyMotorIntensity(), 65535);

    variables_->SetString(".Controllers.LEDMappings.P0.LEDMappingClass", "SDLLEDMapping");
    variables_->SetInteger(".Controllers.LEDMappings.P0.ColorSource", 2);
    variables_->SetColor24(".Controllers.LEDMappings.P0.SavedColor", Color_RGB8{10, 20, 30});
    const auto led = LEDMappingFactory::CreateLEDMappingFromConfig(0, "P0");
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetColorSource(), 2);
    EXPECT_EQ(led->GetSavedColor(), (Color_RGB8{10, 20, 30}));
}

TEST_F(MotorLightMappingTest, AnIdWithNoRecordIsClearedAndSavedByEveryReader) {
    const std::vector<std::function<bool()>> readers = {
        [] { return GyroMappingFactory::CreateGyroMappingFromConfig(0, "P3") != nullptr; },
        [] { return RumbleMappingFactory::CreateRumbleMappingFromConfig(0, "P3") != nullptr; },
        [] { return LEDMappingFactory::CreateLEDMappingFromConfig(0, "P3") != nullptr; },
    };
    for (std::size_t i = 0; i < readers.size(); ++i) {
        // The file is deleted before each reader, so finding it afterwards shows that this very
        // reader saved, even though it had nothing to erase.
        std::filesystem::remove(Dir() / "settings.json");
        EXPECT_FALSE(readers[i]()) << i;
        EXPECT_TRUE(FileSaved()) << i;
    }
}

TEST_F(MotorLightMappingTest, TheDefaultRumbleMappingComesForAnyDeviceType) {
    for (const auto type : {PhysicalDeviceType::Keyboard, PhysicalDeviceType::Mouse, PhysicalDeviceType::SDLGamepad}) {
        const auto defaults = RumbleMappingFactory::CreateDefaultSDLRumbleMappings(type, 2);
        ASSERT_EQ(defaults.size(), 1u);
        const auto rumble = std::dynamic_pointer_cast<SDLRumbleMapping>(defaults[0]);
        ASSERT_NE(rumble, nullptr);
        EXPECT_EQ(rumble->GetRumbleMappingId(), "P2");
        EXPECT_EQ(rumble->GetLowFrequencyIntensityPercentage(), 50);
        // Half of 65535 is 32767.5, and the fraction is dropped.
        EXPECT_EQ(rumble->GetHighFrequencyMotorIntensity(), 32767);
    }
}

TEST_F(MotorLightMappingTest, PercentagesBeyondHundredAreClampedSoTheSavedRecordLoadsAgain) {
    SDLRumbleMapping rumble(0, 50, 50);
    // Without the clamp, 200 would be written as it is and the reader would refuse and erase the
    // record, since it accepts nothing above 100.
    rumble.SetLowFrequencyIntensity(200);
    rumble.SetHighFrequencyIntensity(101);
    EXPECT_EQ(rumble.GetLowFrequencyIntensityPercentage(), 100);
    EXPECT_EQ(rumble.GetHighFrequencyMotorIntensity(), 65535);
    rumble.SaveToConfig();
    EXPECT_NE(RumbleMappingFactory::CreateRumbleMappingFromConfig(0, "P0"), nullptr);

    SDLGyroMapping gyro(0, 1.0f, 0, 0, 0);
    gyro.SetSensitivity(57);
    EXPECT_FLOAT_EQ(gyro.GetSensitivity(), 0.57f);
    // The setter writes to the store by itself; nothing has called SaveToConfig on this mapping.
    EXPECT_FLOAT_EQ(variables_->GetFloat(".Controllers.GyroMappings.P0.Sensitivity", -1), 0.57f);
    gyro.SetSensitivity(255);
    EXPECT_EQ(gyro.GetSensitivityPercent(), 100);
    EXPECT_TRUE(gyro.SensitivityIsDefault());
    // The record loads although only SetSensitivity has written it, so the setter must store the
    // class name along with the value.
    EXPECT_NE(GyroMappingFactory::CreateGyroMappingFromConfig(0, "P0"), nullptr);
}

TEST_F(MotorLightMappingTest, RumbleReachesTheMotorsAtSDLScale) {
    ASSERT_TRUE(StartSDL());
    MotorPad pad;
    ASSERT_TRUE(pad.Attached()) << SDL_GetError();
    Refresh();
    // A pad that could not rumble would leave the log empty, so this is settled before the log is
    // compared.
    ASSERT_EQ(SDL_GameControllerHasRumble(ControllerOf(pad)), SDL_TRUE);

    SDLRumbleMapping rumble(0, 50, 50);
    rumble.StartRumble();
    rumble.SetLowFrequencyIntensity(100);
    rumble.SetHighFrequencyIntensity(1);
    // The setters send nothing until the next start.
    EXPECT_EQ(pad.rumbles, (Rumbles{{32767, 32767}}));
    rumble.StartRumble();
    rumble.StopRumble();
    // The new percentages take effect with the second start: 100 becomes 65535, and 1 becomes 655
    // from 655.35. Stopping is sent as a pair of zeros.
    EXPECT_EQ(pad.rumbles, (Rumbles{{32767, 32767}, {65535, 655}, {0, 0}}));
    // A mapping on another port reaches no controller of port 0.
    SDLRumbleMapping(1, 50, 50).StartRumble();
    EXPECT_EQ(pad.rumbles.size(), 3u);
}

TEST_F(MotorLightMappingTest, TheLightFollowsItsColourSource) {
    ASSERT_TRUE(StartSDL());
    MotorPad pad;
    // A second controller without a light shares the port, so the mapping has to cope with one
    // that cannot show a colour.
    MotorPad dark(false);
    ASSERT_TRUE(pad.Attached() && dark.Attached()) << SDL_GetError();
    Refresh();
    ASSERT_EQ(SDL_GameControllerHasLED(ControllerOf(dark)), SDL_FALSE);

    SDLLEDMapping led(0, 1, Color_RGB8{200, 0, 0});
    led.SetLEDColor(Color_RGB8{0, 0, 200});
    // With source 1 the saved red is sent and the blue passed in is ignored.
    EXPECT_EQ(pad.lights, (Lights{{200, 0, 0}}));
    led.SetColorSource(0);
    EXPECT_EQ(pad.lights, (Lights{{200, 0, 0}, {0, 0, 0}}));
    std::filesystem::remove(Dir() / "settings.json");
    led.SetColorSource(2);
    // Switching to source 2 sends nothing, because its colour arrives with the next SetLEDColor
    // call; the change is only saved. The log therefore stays at two entries.
    EXPECT_EQ(pad.lights.size(), 2u);
    EXPECT_TRUE(FileSaved());
    EXPECT_EQ(variables_->GetInteger(".Controllers.LEDMappings.P0.ColorSource", -1), 2);
    led.SetSavedColor(Color_RGB8{9, 9, 9});
    EXPECT_EQ(pad.lights.size(), 2u);
    EXPECT_EQ(variables_->GetColor24(".Controllers.LEDMappings.P0.SavedColor", Color_RGB8{}), (Color_RGB8{9, 9, 9}));
    led.SetLEDColor(Color_RGB8{0, 255, 0});
    EXPECT_EQ(pad.lights.back(), (std::array<Uint8, 3>{0, 255, 0}));
    led.SetColorSource(1);
    // Going back to source 1 sends the saved colour at once, and it is the 9, 9, 9 stored while
    // source 2 was active.
    EXPECT_EQ(pad.lights.back(), (std::array<Uint8, 3>{9, 9, 9}));
}

TEST_F(MotorLightMappingTest, TheGyroReadsTheFirstGyroControllerLessItsRestingValues) {
    ASSERT_TRUE(StartSDL());
    MotorPad padA;
    MotorPad padB;
    ASSERT_TRUE(padA.Attached() && padB.Attached()) << SDL_GetError();
    Refresh();
    MappingServices::UseControllerFeatures(&gyros_);
    // The gyro tests index controllers by the order the port's map yields, which need not be the
    // order in which the pads were attached.
    const auto order = PortOrder();
    ASSERT_EQ(order.size(), 2u);

    SDLGyroMapping gyro(0, 0.5f, 0.0f, 0.0f, 0.0f);
    // Starting from 7 shows that UpdatePad really writes zeros instead of leaving its arguments
    // alone.
    float x = 7.0f;
    float y = 7.0f;
    gyro.UpdatePad(x, y);  // no controller has a gyroscope
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    // Adding an entry to the table is what gives a controller a gyroscope. Here only the second
    // one has it, so the first must be skipped.
    gyros_.gyros[order[1]].data = {1.0f, 2.0f, 3.0f};
    gyro.Recalibrate();
    EXPECT_FLOAT_EQ(gyro.GetNeutralRoll(), 3.0f);
    gyros_.gyros[order[1]].data = {3.0f, 0.0f, 9.0f};
    gyro.UpdatePad(x, y);
    // Output is the reading less the resting value, times the sensitivity: (3 - 1) * 0.5 = 1 for x
    // and (0 - 2) * 0.5 = -1 for y. Roll is calibrated but does not reach either output.
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, -1.0f);
    EXPECT_TRUE(gyros_.gyros[order[1]].enabled);

    // With two, only the first in the port's order counts.
    gyros_.gyros[order[0]].data = {4.0f, 6.0f, 0.0f};
    gyro.UpdatePad(x, y);
    // The resting values still come from the other controller, as no recalibration has happened:
    // (4 - 1) * 0.5 = 1.5 and (6 - 2) * 0.5 = 2.
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 2.0f);

    // Unblocking below must use the same id, 3, to lift this block.
    deck_->BlockGameInput(3);
    gyro.UpdatePad(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Recalibration ignores the blocker.
    gyro.Recalibrate();
    EXPECT_FLOAT_EQ(gyro.GetNeutralYaw(), 6.0f);
    deck_->UnblockGameInput(3);
}

TEST_F(MotorLightMappingTest, RawInputBindsOnlyOnACapableController) {
    // Before SDL is started there is no controller to read, and the factory returns null.
    EXPECT_EQ(RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);
    ASSERT_TRUE(StartSDL());
    MotorPad capable;
    MotorPad plain(false);
    ASSERT_TRUE(capable.Attached() && plain.Attached()) << SDL_GetError();
    Refresh();
    MappingServices::UseControllerFeatures(&gyros_);

    // The stick and button of the plain pad stay held for the rest of the test, so the later null
    // result also shows that its input is still being passed over.
    plain.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    plain.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);
    EXPECT_EQ(LEDMappingFactory::CreateLEDMappingFromSDLInput(0), nullptr);
    EXPECT_EQ(GyroMappingFactory::CreateGyroMappingFromSDLInput(0), nullptr);

    capable.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 22936);
    EXPECT_EQ(RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);
    // One step decides it: 22936 is too little for an axis to bind and 22937 is enough. The axis
    // stays there, so the LED factory below binds from the same input.
    capable.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 22937);
    const auto rumble = RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0);
    ASSERT_NE(rumble, nullptr);
    EXPECT_EQ(rumble->GetLowFrequencyIntensityPercentage(), 50);
    EXPECT_EQ(rumble->GetHighFrequencyIntensityPercentage(), 50);
    const auto led = LEDMappingFactory::CreateLEDMappingFromSDLInput(0);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetColorSource(), 0);
    // The gyro product is calibrated at once from the first controller with a gyroscope.
    gyros_.gyros[ControllerOf(capable)].data = {0.5f, 0.25f, 0.125f};
    capable.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    // The stick is back at 0, so this time a button alone has to trigger the binding.
    capable.SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    const auto gyro = std::dynamic_pointer_cast<SDLGyroMapping>(GyroMappingFactory::CreateGyroMappingFromSDLInput(0));
    ASSERT_NE(gyro, nullptr);
    EXPECT_FLOAT_EQ(gyro->GetSensitivity(), 1.0f);
    EXPECT_FLOAT_EQ(gyro->GetNeutralPitch(), 0.5f);
    EXPECT_FLOAT_EQ(gyro->GetNeutralRoll(), 0.125f);
}

}  // namespace
