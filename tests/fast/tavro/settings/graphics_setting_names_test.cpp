/*
 * Checks how paths, settings objects and JSON documents are reduced to setting names. A path is
 * cut to its section, or to its effect when it lies under Effects; comparing two settings objects
 * and reading a partial document both yield lists of such names. The lists are compared as
 * vectors, so their order and the absence of repeats count as much as the names themselves.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_setting_names.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using Names = std::vector<std::string>;

TEST(GraphicsSettingNames, APathBelongsToItsSectionOrToItsEffect) {
    // Two segments remain, three under Effects: Graphics.AA.Upscaler.Quality becomes Graphics.AA,
    // while Graphics.Effects.AO.Mode becomes Graphics.Effects.AO. A path that is already that
    // short comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Graphics.AA.MsaaSamples", "Graphics.AA"},
        {"Graphics.AA.Upscaler.Quality", "Graphics.AA"},
        {"Graphics.RenderScale", "Graphics.RenderScale"},
        {"Graphics.Effects.AO.Mode", "Graphics.Effects.AO"},
        {"Graphics.Effects.SurfaceLighting", "Graphics.Effects.SurfaceLighting"},
        {"Graphics.Effects.Reflections.Materials[2].RuleId", "Graphics.Effects.Reflections"},
        {"Graphics.Grass.Sources[0].Name", "Graphics.Grass"},
        {"Graphics", "Graphics"},
        {"Shortcuts.MouseCapture", "Shortcuts.MouseCapture"},
    };
    for (const auto& [path, setting] : cases) EXPECT_EQ(SettingOfPath(path), setting) << path;
}

// What a preset change brings shows in the sections it changes; its name is no setting.
TEST(GraphicsSettingNames, AChangeNamesTheSettingsWhoseValuesDiffer) {
    const GraphicsSettings defaults;
    GraphicsSettings changed = defaults;
    EXPECT_EQ(ChangedSettings(defaults, changed), Names{});
    changed.Preset = GraphicsPreset::Custom;
    EXPECT_EQ(ChangedSettings(defaults, changed), Names{});
    changed.AA.Mode = AntiAliasingMode::MSAA;
    changed.AA.MsaaSamples = 4;
    changed.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    // Mode and Radius both lie in AO, so the two differences give one name.
    changed.Effects.AO.Radius += 1.0f;
    changed.Camera.FovMultiplier = 1.25f;
    EXPECT_EQ(ChangedSettings(defaults, changed), (Names{"Graphics.AA", "Graphics.Camera", "Graphics.Effects.AO"}));
    const GraphicsSettings enhanced = GraphicsSettingsService::Preset(GraphicsPreset::Enhanced);
    const Names fromEnhanced = ChangedSettings(defaults, enhanced);
    EXPECT_NE(std::find(fromEnhanced.begin(), fromEnhanced.end(), "Graphics.Effects.SurfaceLighting"),
              fromEnhanced.end());
}

TEST(GraphicsSettingNames, AStepNamesWhatItsDocumentHoldsButThePreset) {
    EXPECT_EQ(SettingsNamedBy(nlohmann::json::parse(R"({"Preset": "Custom", "AA": {"Mode": "FXAA"}})")),
              Names{"Graphics.AA"});
    EXPECT_EQ(SettingsNamedBy(nlohmann::json::parse(
                  R"({"Effects": {"AO": {"Mode": "GTAO"}, "SurfaceLighting": "PerPixel"}, "FrameRate": {"Mode": "Interpolated2x"}})")),
              (Names{"Graphics.Effects.AO", "Graphics.Effects.SurfaceLighting", "Graphics.FrameRate"}));
    // A null section has no members to descend into, so Effects itself is named, where an object
    // would be replaced by the effects it holds.
    EXPECT_EQ(SettingsNamedBy(nlohmann::json::parse(R"({"Effects": null, "RenderScale": 2})")),
              (Names{"Graphics.Effects", "Graphics.RenderScale"}));
    // A document that is no object names nothing.
    EXPECT_EQ(SettingsNamedBy(nlohmann::json::array()), Names{});
}

}  // namespace
}  // namespace Fast::Tavro
