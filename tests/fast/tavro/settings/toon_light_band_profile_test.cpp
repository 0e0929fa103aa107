/*
 * Checks the toon light band rules in two ways. One test feeds each line printed by a Python
 * script through reset, resize or validation and compares the resulting profile bit for bit with
 * the values on the same line. The others use fixed numbers for the band count, the custom flag
 * and the clamping done by full settings validation. The script's line layout and its number of
 * cases are part of the contract with the first test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/toon_light_band_profile.h"

namespace Fast::Tavro {
namespace {

// Returns all that the script prints, or an empty string when the pipe can't be opened. The caller
// notices an empty result through its case count.
std::string RunReference() {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SETTINGS_TEST_DIR)
                                                             + "/toon_light_band_profile_reference.py";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) {
        return {};
    }
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        text.append(buffer, read);
    }
    // Releasing the pointer first keeps its deleter from closing the stream a second time, and
    // closing by hand gives access to the script's exit status.
    EXPECT_EQ(pclose(pipe.release()), 0) << text;
    return text;
}

// Reads a token and converts it with strtof, because stream extraction into a float does not
// accept "nan" or "inf". A missing token leaves the stream failed, which the caller checks.
float ReadFloat(std::istream& in) {
    std::string token;
    in >> token;
    return std::strtof(token.c_str(), nullptr);
}

// Takes the levels first and the thresholds after them, all slots of both arrays whatever the band
// count, so the script must print them in that order.
void ReadProfile(std::istream& in, ToonStyleSettings& style) {
    for (float& level : style.LightBandLevels) {
        level = ReadFloat(in);
    }
    for (float& threshold : style.LightBandThresholds) {
        threshold = ReadFloat(in);
    }
}

// Same bits, so that a NaN where one is expected also compares.
void ExpectSameFloat(float actual, float expected, const std::string& what) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
        << what << ": " << actual << " against " << expected;
}

// Reset, resize and validation against a single-precision reference of the profile rules.
TEST(ToonLightBandProfile, MatchesTheSinglePrecisionReference) {
    std::istringstream lines(RunReference());
    std::string line;
    int cases = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream in(line);
        std::string op;
        unsigned bands = 0;
        unsigned requested = 0;
        in >> op >> bands >> requested;
        ToonStyleSettings style;
        style.LightBands = static_cast<std::uint8_t>(bands);
        ReadProfile(in, style);
        // A line holds the operation, the band count, the requested count, the input profile, the
        // expected count and the expected profile. The requested count is present even where the
        // operation doesn't use it.
        unsigned expectedBands = 0;
        in >> expectedBands;
        ToonStyleSettings expected;
        ReadProfile(in, expected);
        // Stops at a line that is too short before its missing values, read as zero, are compared.
        ASSERT_FALSE(in.fail());

        if (op == "reset") {
            ResetToonLightBandProfile(style);
        } else if (op == "resize") {
            ResizeToonLightBandProfile(style, static_cast<std::uint8_t>(requested));
        } else {
            ASSERT_EQ(op, "validate");
            Validation::ValidateToonStyle(style);
        }
        EXPECT_EQ(style.LightBands, expectedBands);
        for (std::size_t i = 0; i < style.LightBandLevels.size(); ++i) {
            ExpectSameFloat(style.LightBandLevels[i], expected.LightBandLevels[i],
                            "level " + std::to_string(i));
        }
        for (std::size_t k = 0; k < style.LightBandThresholds.size(); ++k) {
            ExpectSameFloat(style.LightBandThresholds[k], expected.LightBandThresholds[k],
                            "threshold " + std::to_string(k));
        }
        ++cases;
    }
    // Without this count the test would pass on empty or cut-off output, since the loop would just
    // compare less.
    EXPECT_EQ(cases, 23);
}

TEST(ToonLightBandProfile, ResizingKeepsTheCustomFlagAndResettingKeepsTheCount) {
    ToonStyleSettings style;
    style.CustomLightBands = true;
    ResizeToonLightBandProfile(style, 9);
    // A request for 9 bands ends at the maximum of 6.
    EXPECT_EQ(style.LightBands, 6);
    EXPECT_TRUE(style.CustomLightBands);

    style.LightBands = 1;
    ResetToonLightBandProfile(style);
    EXPECT_EQ(style.LightBands, 1);
    // With a single band the reset still writes the first threshold, as 0.5.
    EXPECT_EQ(style.LightBandThresholds[0], 0.5f);
}

TEST(ToonLightBandProfile, ValidationClampsTheStyleRanges) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    ToonSettings& toon = settings.Effects.Toon;
    toon.Mode = ToonMode::PicaMaterial;
    // The values from here on mostly lie outside their range on one side, so each should come back
    // as the nearer limit: softness 0.9 as 0.5, rim width 0 as 0.25, outline width 20 as 12. The
    // tints are clamped per channel, and 0.5 stays as it is.
    toon.BandSoftness = 0.9f;
    toon.Saturation = -1.0f;
    toon.ShadowTint = {-0.5f, 0.5f, 1.5f};
    toon.ShadowStrength = 2.0f;
    toon.RimStrength = 3.0f;
    toon.RimWidth = 0.0f;
    toon.RimTint = {2.0f, 2.0f, -2.0f};
    toon.OutlineWidth = 20.0f;
    toon.OutlineSoftness = -1.0f;
    toon.OutlineDepthSensitivity = 9.0f;
    toon.OutlineNormalSensitivity = -9.0f;
    toon.OutlineTint = {0.5f, 1.5f, -0.5f};
    toon.OutlineOpacity = 1.5f;
    const GraphicsSettingsValidation result = GraphicsSettingsService::Validate(
        std::move(settings), GraphicsCapabilities::AllAvailable());
    // Clamping a number is silent and adds no issue to the result.
    EXPECT_TRUE(result.Issues.empty());
    const ToonSettings& out = result.Settings.Effects.Toon;
    EXPECT_EQ(out.Mode, ToonMode::PicaMaterial);
    EXPECT_EQ(out.BandSoftness, 0.5f);
    EXPECT_EQ(out.Saturation, 0.0f);
    EXPECT_EQ(out.ShadowTint, (std::array<float, 3>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(out.ShadowStrength, 1.0f);
    EXPECT_EQ(out.RimStrength, 2.0f);
    EXPECT_EQ(out.RimWidth, 0.25f);
    EXPECT_EQ(out.RimTint, (std::array<float, 3>{1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(out.OutlineWidth, 12.0f);
    EXPECT_EQ(out.OutlineSoftness, 0.0f);
    EXPECT_EQ(out.OutlineDepthSensitivity, 8.0f);
    EXPECT_EQ(out.OutlineNormalSensitivity, 0.0f);
    EXPECT_EQ(out.OutlineTint, (std::array<float, 3>{0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(out.OutlineOpacity, 1.0f);
}

}  // namespace
}  // namespace Fast::Tavro
