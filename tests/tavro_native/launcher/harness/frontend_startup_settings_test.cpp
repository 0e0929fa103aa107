/*
 * Checks how InitializeTouch carries the interface scale, volume and mute flag from the
 * framework's configuration into process-wide variables. The tests first give those variables
 * values that the expected result excludes, so one left untouched is noticed. Values out of range,
 * of the wrong type or not finite are covered, along with the warnings that some of them cause.
 * The configuration has to be loaded before InitializeTouch runs; without a framework context the
 * defaults apply.
 */
#include "tavro_native/launcher/harness/frontend_startup_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"

namespace SondrelFrontend {
namespace {

// NaN compares false with any bound, so an ordinary range check does not catch it and it needs a
// case of its own.
constexpr float kStartupNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kStartupInfinity = std::numeric_limits<float>::infinity();

class FrontendStartupSettingsTest : public vorn_test::AppDirectoryTest {
protected:
    // These variables outlive the test, so they go back to the values that InitializeTouch uses as
    // defaults.
    void TearDown() override {
        MenuSize = 1.0f;
        Sondrel::OutputVolume = 1.0f;
        Sondrel::OutputMuted = false;
        AppDirectoryTest::TearDown();
    }
};

TEST_F(FrontendStartupSettingsTest, ValuesAreReadAndBroughtIntoRange) {
    struct Case {
        const char* file;
        // Stored in the configuration after it is read: values no JSON file can hold.
        std::optional<float> scale;
        std::optional<float> volume;
        float menuSize;
        float outputVolume;
        bool muted;
    };
    // Finite values move to the nearest bound: a scale of 0.5 becomes 0.8, and 2.0 becomes 1.25.
    // Infinite ones do not: an infinite scale gives the default 1.0 instead of 1.25, and a volume
    // of minus infinity gives 1.0 instead of 0.
    const std::vector<Case> cases{
        {"{}", {}, {}, 1.0f, 1.0f, false},
        {R"({"Window": {"Width": 640}})", {}, {}, 1.0f, 1.0f, false},
        {R"({"Interface": {"Scale": 0.5}})", {}, {}, 0.8f, 1.0f, false},
        {R"({"Interface": {"Scale": 2.0}})", {}, {}, 1.25f, 1.0f, false},
        {R"({"Interface": {"Scale": 1.1}})", {}, {}, 1.1f, 1.0f, false},
        {R"({"Audio": {"Volume": -0.3}})", {}, {}, 1.0f, 0.0f, false},
        {R"({"Audio": {"Volume": 1.7}})", {}, {}, 1.0f, 1.0f, false},
        {R"({"Audio": {"Volume": 0.25, "Muted": true}})", {}, {}, 1.0f, 0.25f, true},
        {R"({"Audio": {"Muted": "yes"}})", {}, {}, 1.0f, 1.0f, false},
        {"{}", kStartupNaN, kStartupNaN, 1.0f, 1.0f, false},
        {"{}", kStartupInfinity, -kStartupInfinity, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.scale.value_or(0)) + " " +
                     std::to_string(c.volume.value_or(0)));
        Vorn::Context::DestroyInstance();
        vorn_test::WriteFile(Dir() / "settings.json", c.file);
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        // Has to follow InitConfiguration, which loads the file these values are laid over.
        if (c.scale) context->GetConfig()->SetFloat("Interface.Scale", *c.scale);
        if (c.volume) context->GetConfig()->SetFloat("Audio.Volume", *c.volume);
        // No case expects a menu size of 0 or a volume of 0.5, and the mute flag starts as the
        // opposite of the expected one.
        MenuSize = 0.0f;
        Sondrel::OutputVolume = 0.5f;
        Sondrel::OutputMuted = !c.muted;

        InitializeTouch();
        EXPECT_FLOAT_EQ(MenuSize, c.menuSize);
        EXPECT_FLOAT_EQ(Sondrel::OutputVolume.load(), c.outputVolume);
        EXPECT_EQ(Sondrel::OutputMuted.load(), c.muted);
    }
}

// A value the file holds that is not taken as it stands is said on standard error and in the log,
// naming the file and the key; what is used is the value above.
TEST_F(FrontendStartupSettingsTest, AValueNotTakenAsItStandsIsSaidWithTheFileAndTheKey) {
    struct Case {
        const char* file;
        std::vector<std::string> said;
    };
    // The volume is reported before the mute flag, although the file names them the other way
    // round. A section that is a text instead of an object causes no warning, just like a missing
    // key.
    const std::vector<Case> cases{
        {R"({"Interface": {"Scale": "big"}})", {"Interface.Scale: invalid value restored from defaults"}},
        {R"({"Interface": {"Scale": 2.0}})", {"Interface.Scale: value out of range clamped to 1.25"}},
        {R"({"Audio": {"Muted": "yes", "Volume": [1]}})",
         {"Audio.Volume: invalid value restored from defaults", "Audio.Muted: invalid value restored from defaults"}},
        {R"({"Interface": {"Scale": 1.1}, "Audio": {"Volume": 0.5, "Muted": true}})", {}},
        {R"({"Interface": "big", "Audio": {}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Created anew in each round, so the count of exactly one below refers to this case alone.
        vorn_test::LogCapture log;
        Vorn::Context::DestroyInstance();
        vorn_test::WriteFile(Dir() / "settings.json", c.file);
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        const std::string source = "TAVRO config \"" + context->GetConfig()->GetPath() + "\" ";
        // Starts after the configuration is loaded, so only what InitializeTouch prints is
        // compared.
        testing::internal::CaptureStderr();
        InitializeTouch();
        std::string expected;
        for (const std::string& line : c.said) {
            expected += source + line + "\n";
            EXPECT_EQ(log.Count("warning " + source + line), 1u) << log.Text();
        }
        // Compares the complete output, so an unexpected extra warning fails too, and a case with
        // nothing to say must print nothing.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }
}

TEST_F(FrontendStartupSettingsTest, WithoutAFrameworkTheDefaultsHold) {
    // No context is created in this test. The three variables start away from their defaults, so
    // InitializeTouch must set them even without a configuration.
    MenuSize = 0.0f;
    Sondrel::OutputVolume = 0.5f;
    Sondrel::OutputMuted = true;
    InitializeTouch();
    EXPECT_FLOAT_EQ(MenuSize, 1.0f);
    EXPECT_FLOAT_EQ(Sondrel::OutputVolume.load(), 1.0f);
    EXPECT_FALSE(Sondrel::OutputMuted.load());
}

}  // namespace
}  // namespace SondrelFrontend
