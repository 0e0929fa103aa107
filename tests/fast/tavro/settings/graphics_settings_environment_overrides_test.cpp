/*
 * Checks how environment variables override graphics settings, using a lookup in place of the real
 * environment. ApplyGraphicsSettingsOverrides edits a settings object and returns whether it
 * accepted a value. HasGraphicsSettingsOverride looks at presence alone. GraphicsOverrideAsks
 * lists the settings that accepted variables steer, and NeedsVulkanRenderer tells which of those
 * the OpenGL renderer cannot run. Where several variables touch one setting, the fixed order of
 * the override rows decides the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_environment_overrides.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/opengl_settings_limits.h"
#include "runtime_test_support.h"
#include "settings_field_walk.h"

namespace Fast::Tavro {
namespace {

using TestFields::Flatten;
using TestRuntime::Environment;
using TestRuntime::Lookup;

// One environment and its outcome. The expectation is an edit to default settings, so a row states
// just what differs while the comparison still covers the rest.
struct OverrideCase {
    std::string name;
    Environment environment;
    // The expected return value. It is true for a clamped value as well, since that still takes
    // effect.
    bool applied;
    std::function<void(GraphicsSettings&)> expected;  // applied to the defaults
};

// For rows whose value is refused: the settings must come out equal to the defaults.
void NoChange(GraphicsSettings&) {}

TEST(GraphicsSettingsOverrides, RowsTakeOnlyTheirAcceptedValues) {
    // Values must match as a whole, so "1.5x", " 1.5" and "01" are refused instead of being read
    // in part. Limits differ by variable: a render scale of 0.3 is refused, while a field of view
    // of 2.5 is accepted and clamped to 1.5. Names are case-sensitive, so "uncapped" is not a
    // frame rate, though "0" is and means Uncapped.
    const std::vector<OverrideCase> cases = {
        {"nothing set", {}, false, NoChange},
        {"FXAA only as 1", {{"TAVRO_GRAPHICS_FXAA", "0"}}, false, NoChange},
        {"MSAA 3", {{"TAVRO_GRAPHICS_MSAA", "3"}}, false, NoChange},
        {"MSAA 8",
         {{"TAVRO_GRAPHICS_MSAA", "8"}},
         true,
         [](auto& s) {
             // The sample count also selects the mode, so this one variable is enough to turn MSAA
             // on.
             s.AA.Mode = AntiAliasingMode::MSAA;
             s.AA.MsaaSamples = 8;
         }},
        {"render scale below the range", {{"TAVRO_GRAPHICS_RENDER_SCALE", "0.3"}}, false, NoChange},
        {"render scale with a letter", {{"TAVRO_GRAPHICS_RENDER_SCALE", "1.5x"}}, false, NoChange},
        {"render scale with a space", {{"TAVRO_GRAPHICS_RENDER_SCALE", " 1.5"}}, false, NoChange},
        {"render scale at the top", {{"TAVRO_GRAPHICS_RENDER_SCALE", "2"}}, true,
         [](auto& s) { s.RenderScale = 2.0f; }},
        {"render scale infinite", {{"TAVRO_GRAPHICS_RENDER_SCALE", "inf"}}, false, NoChange},
        {"field of view clamped", {{"TAVRO_GRAPHICS_FOV_MULTIPLIER", "2.5"}}, true,
         [](auto& s) { s.Camera.FovMultiplier = 1.5f; }},
        {"field of view not a number", {{"TAVRO_GRAPHICS_FOV_MULTIPLIER", "nan"}}, false, NoChange},
        {"frame rate alias", {{"TAVRO_GRAPHICS_FRAME_RATE", "Fixed60"}}, true,
         [](auto& s) { s.FrameRate.Mode = FrameRateMode::Interpolated2x; }},
        {"frame rate 0 is uncapped", {{"TAVRO_GRAPHICS_FRAME_RATE", "0"}}, true,
         [](auto& s) { s.FrameRate.Mode = FrameRateMode::Uncapped; }},
        {"frame rate in the wrong case", {{"TAVRO_GRAPHICS_FRAME_RATE", "uncapped"}}, false, NoChange},
        {"FSR and DLSS: the later row wins",
         {{"TAVRO_GRAPHICS_FSR", "1"}, {"TAVRO_GRAPHICS_DLSS", "1"}},
         true,
         [](auto& s) {
             // Both variables select an upscaler. DLSS is applied after FSR and replaces the
             // provider.
             s.AA.Mode = AntiAliasingMode::Upscaler;
             s.AA.Upscaler.Provider = UpscalerProvider::DLSS;
             s.AA.Upscaler.Quality = UpscalerQuality::Quality;
         }},
        {"HiZ debug 5", {{"TAVRO_GRAPHICS_HIZ_DEBUG", "5"}}, false, NoChange},
        {"HiZ debug 2",
         {{"TAVRO_GRAPHICS_HIZ_DEBUG", "2"}},
         true,
         [](auto& s) {
             // Asking for a debug view also switches the reflection mode to HiZ. The MXAO debug
             // row further down sets its view number and leaves the AO mode alone.
             s.Effects.Reflections.Mode = ReflectionMode::HiZ;
             s.Effects.Reflections.DebugView = 2;
         }},
        {"MXAO debug 11", {{"TAVRO_GRAPHICS_MXAO_DEBUG", "11"}}, true,
         [](auto& s) { s.Effects.AO.MxaoDebugView = 11; }},
        {"MXAO debug 13", {{"TAVRO_GRAPHICS_MXAO_DEBUG", "13"}}, false, NoChange},
        {"toon material then outline",
         {{"TAVRO_GRAPHICS_TOON_MATERIAL", "1"}, {"TAVRO_GRAPHICS_TOON_OUTLINE", "1"}},
         true,
         [](auto& s) {
             // The toon variables move the preset to Custom as well; without this line the
             // comparison of all fields would fail.
             s.Preset = GraphicsPreset::Custom;
             s.Effects.Toon.Mode = ToonMode::PostProcessPreview;
             s.Effects.Toon.OutlineEnabled = true;
         }},
        {"profile without a hash", {{"TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "metal"}}, false,
         NoChange},
        {"hash 0", {{"TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", "0"}}, false, NoChange},
        {"hash with metal",
         {{"TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", "0xDEADbeef01"},
          {"TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "metal"}},
         true,
         [](auto& s) {
             // The defaults hold no reflection rules, so the new rule gets id 1. The hash is read
             // as hexadecimal, with or without 0x and in either letter case.
             ReflectionMaterialRule rule;
             rule.RuleId = 1;
             rule.Target.ContentHash = 0xDEADBEEF01ull;
             rule.Profile = ReflectionMaterialProfile::Metal;
             // Reflectivity and roughness come with the profile: metal brings 0.88 and 0.22, the
             // fallback in the next row 0.58 and 0.32.
             rule.Reflectivity = 0.88f;
             rule.Roughness = 0.22f;
             s.Effects.Reflections.Materials.push_back(rule);
         }},
        {"hash with an unknown profile",
         {{"TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", "ffffffffffffffff"},
          {"TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "Metal"}},
         true,
         [](auto& s) {
             ReflectionMaterialRule rule;
             rule.RuleId = 1;
             // Sixteen f digits are the largest 64-bit value and still accepted; the row after
             // this one has a seventeenth digit and is refused as a whole.
             rule.Target.ContentHash = ~0ull;
             // Profile names are case-sensitive, so "Metal" is unknown. The rule is still added,
             // with Polished in its place, because the hash alone is enough to make one.
             rule.Profile = ReflectionMaterialProfile::Polished;
             rule.Reflectivity = 0.58f;
             rule.Roughness = 0.32f;
             s.Effects.Reflections.Materials.push_back(rule);
         }},
        {"hash beyond 64 bits", {{"TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", "1ffffffffffffffff"}},
         false, NoChange},
        {"AO quality only exactly", {{"TAVRO_GRAPHICS_AO_QUALITY", "01"}}, false, NoChange},
        {"AO quality 1", {{"TAVRO_GRAPHICS_AO_QUALITY", "1"}}, true,
         [](auto& s) { s.Effects.AO.Quality = 1; }},
        {"empty directory", {{"TAVRO_RAZIZI_LOAD_DIRECTORY", ""}}, false, NoChange},
        {"directories and switches",
         {{"TAVRO_RAZIZI_LOAD_DIRECTORY", "/packs"},
          {"TAVRO_RAZIZI_DUMP_DIRECTORY", "/dumps"},
          {"TAVRO_RAZIZI_DUMP_TEXTURES", "1"},
          {"TAVRO_RAZIZI_CUSTOM_TEXTURES", "1"}},
         true,
         [](auto& s) {
             s.TexturePacks.Razizi.LoadDirectory = "/packs";
             s.TexturePacks.Razizi.DumpDirectory = "/dumps";
             s.TexturePacks.Razizi.DumpTextures = true;
             s.TexturePacks.Razizi.LoadCustomTextures = true;
         }},
        {"AO stress overwrites the earlier quality row",
         {{"TAVRO_GRAPHICS_AO_QUALITY", "0"}, {"TAVRO_GRAPHICS_AO_STRESS", "1"}},
         true,
         [](auto& s) {
             // The stress variable sets the whole group at once and is applied after the quality
             // variable, so the requested quality 0 ends up as 1. A change to one of these numbers
             // in the overrides has to be repeated here.
             AmbientOcclusionSettings& ao = s.Effects.AO;
             ao.Mode = AmbientOcclusionMode::GTAO;
             ao.Quality = 1;
             ao.Radius = 12.0f;
             ao.DetailRadius = 3.0f;
             ao.Strength = 4.0f;
             ao.ShadowPower = 4.0f;
             ao.ShadowClamp = 0.72f;
             ao.FadeOutFrom = 0.0f;
             ao.FadeOutTo = 5000.0f;
             ao.Sharpness = 0.25f;
             ao.DetailStrength = 2.0f;
         }},
    };
    for (const OverrideCase& c : cases) {
        // Both objects start from the defaults in each round, so no case can leak into the next.
        GraphicsSettings settings;
        GraphicsSettings expected;
        c.expected(expected);
        // Has to run before the next check, as it is the call that edits the settings.
        EXPECT_EQ(ApplyGraphicsSettingsOverrides(settings, Lookup(c.environment)), c.applied) << c.name;
        // Compares the fields of both objects, so a variable that also touches an unrelated
        // setting is caught.
        EXPECT_EQ(Flatten(settings), Flatten(expected)) << c.name;
    }
}

TEST(GraphicsSettingsOverrides, PresenceOfAListedNameAloneCounts) {
    // Presence is a weaker question than acceptance: FXAA set to "0" counts below, although
    // applying it changes nothing.
    EXPECT_FALSE(HasGraphicsSettingsOverride(Lookup({})));
    // This name is not among those looked for here, so it does not count, although
    // ApplyGraphicsSettingsOverrides acts on it.
    EXPECT_FALSE(HasGraphicsSettingsOverride(Lookup({{"TAVRO_GRAPHICS_MXAO_DEBUG", "1"}})));
    EXPECT_TRUE(HasGraphicsSettingsOverride(Lookup({{"TAVRO_GRAPHICS_FXAA", "0"}})));
    EXPECT_TRUE(HasGraphicsSettingsOverride(Lookup({{"TAVRO_RAZIZI_TITLE_ID", ""}})));
    EXPECT_TRUE(HasGraphicsSettingsOverride(
        Lookup({{"TAVRO_GRAPHICS_TEST_UPSCALER_QUALITY_AFTER_FRAMES", "10"}})));

    // The walk stops at the first listed name that is present.
    std::vector<std::string> asked;
    // Notes each name it is asked for and answers just for TAVRO_GRAPHICS_TAA. Returning a string,
    // whatever its content, means the variable is present; nullopt means it is not.
    const GraphicsEnvironmentLookup recording = [&](const char* name) -> std::optional<std::string> {
        asked.emplace_back(name);
        if (std::string_view(name) == "TAVRO_GRAPHICS_TAA") return "";
        return std::nullopt;
    };
    EXPECT_TRUE(HasGraphicsSettingsOverride(recording));
    // Four questions in list order and none after the hit. Reordering the list of names, or adding
    // one ahead of TAA, changes this expectation.
    EXPECT_EQ(asked, (std::vector<std::string>{"TAVRO_GRAPHICS_FXAA", "TAVRO_GRAPHICS_SMAA",
                                               "TAVRO_GRAPHICS_MSAA", "TAVRO_GRAPHICS_TAA"}));
}

// Every TAVRO_GRAPHICS_* variable, alone over what an override run starts from, asks for the setting it
// steers, which the OpenGL renderer runs (the frame rate, the camera) or says it does not; only the
// _AFTER_FRAMES names ask for nothing, on any renderer. A value that is not accepted asks for nothing.
TEST(GraphicsSettingsOverrides, EachVariableAsksForTheSettingItSteers) {
    struct Case {
        const char* variable;
        const char* value;
        const char* setting;  // "" for none
    };
    const std::vector<Case> cases{
        {"TAVRO_GRAPHICS_FXAA", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_SMAA", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_MSAA", "4", "Graphics.AA"},
        {"TAVRO_GRAPHICS_TAA", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_NIS", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_FSR", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_DLSS", "1", "Graphics.AA"},
        {"TAVRO_GRAPHICS_FRAME_RATE", "Interpolated2x", "Graphics.FrameRate"},
        {"TAVRO_GRAPHICS_RENDER_SCALE", "2", "Graphics.RenderScale"},
        {"TAVRO_GRAPHICS_FOV_MULTIPLIER", "1.3", "Graphics.Camera"},
        {"TAVRO_GRAPHICS_GRASS_AUTO", "1", "Graphics.Grass"},
        {"TAVRO_GRAPHICS_GRASS_HASH", "5A05271425F34B83", "Graphics.Grass"},
        {"TAVRO_GRAPHICS_AO", "1", "Graphics.Effects.AO"},
        {"TAVRO_GRAPHICS_AO_QUALITY", "1", "Graphics.Effects.AO"},
        {"TAVRO_GRAPHICS_AO_STRESS", "1", "Graphics.Effects.AO"},
        {"TAVRO_GRAPHICS_HIZ", "1", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_SSSR", "1", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_REFLECTION_TEXTURE_HASH", "5A05271425F34B83", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_REFLECTION_TEXTURE_PROFILE", "metal", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_HIZ_DEBUG", "2", "Graphics.Effects.Reflections"},
        {"TAVRO_GRAPHICS_MXAO_DEBUG", "3", "Graphics.Effects.AO"},
        {"TAVRO_GRAPHICS_TOON", "1", "Graphics.Effects.Toon"},
        {"TAVRO_GRAPHICS_TOON_STRESS", "1", "Graphics.Effects.Toon"},
        {"TAVRO_GRAPHICS_TOON_MATERIAL", "1", "Graphics.Effects.Toon"},
        {"TAVRO_GRAPHICS_TOON_OUTLINE", "1", "Graphics.Effects.Toon"},
        {"TAVRO_GRAPHICS_TOON_OUTLINE_STRESS", "1", "Graphics.Effects.Toon"},
        {"TAVRO_GRAPHICS_TEST_FAIL_PRESENTATION_APPLY", "1", "Graphics.Output"},
        {"TAVRO_GRAPHICS_TEST_BORDERLESS_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_TEST_PRESENTATION_ROLLBACK_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_TEST_AO_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_TEST_AO_OFF_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_TEST_RENDER_SCALE_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_TEST_UPSCALER_QUALITY_AFTER_FRAMES", "5", ""},
        {"TAVRO_GRAPHICS_MSAA", "3", ""},
        {"TAVRO_GRAPHICS_FXAA", "0", ""},
    };
    // Collects the variables that have a row, for the completeness check after the loop.
    std::set<std::string> covered;
    // Shared by the rows and not modified, so each variable is judged against the same starting
    // point.
    const GraphicsSettings base = GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Custom, GraphicsSettings{});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        covered.insert(c.variable);
        // One variable at a time, so that an ask can be traced to a single cause.
        const std::vector<GraphicsOverrideAsk> asks = GraphicsOverrideAsks(Lookup({{c.variable, c.value}}), base);
        // Covers the delayed test variables and refused values such as MSAA "3". There is no
        // setting to sort by renderer, so the rest of the round is skipped.
        if (std::string(c.setting).empty()) {
            EXPECT_EQ(asks, std::vector<GraphicsOverrideAsk>{});
            continue;
        }
        // Compares the complete list: exactly one ask, carrying the variable's own name and a
        // single setting.
        EXPECT_EQ(asks, (std::vector<GraphicsOverrideAsk>{{c.variable, {c.setting}}}));
        // The frame rate and the camera are the two settings in the table that OpenGL runs; for
        // the others Vulkan must be required. A setting that OpenGL learns to run has to be added
        // here.
        const bool runsOnOpenGl = std::string(c.setting) == "Graphics.FrameRate" || std::string(c.setting) == "Graphics.Camera";
        EXPECT_EQ(NeedsVulkanRenderer(c.setting), !runsOnOpenGl);
    }
    // Fails when a graphics variable is added to the list without a row above. The check goes one
    // way, so the table may hold names that the list does not. The TAVRO_RAZIZI_ names are passed
    // over.
    for (const char* name : kGraphicsSettingsOverrideVariables) {
        if (std::string_view(name).starts_with("TAVRO_GRAPHICS_")) {
            EXPECT_TRUE(covered.contains(name)) << name;
        }
    }
    // Together, in the order they apply.
    const std::vector<GraphicsOverrideAsk> together = GraphicsOverrideAsks(
        Lookup({{"TAVRO_GRAPHICS_TAA", "1"}, {"TAVRO_GRAPHICS_FXAA", "1"}, {"TAVRO_RAZIZI_DUMP_TEXTURES", "1"}}), base);
    // TAA is given first, but FXAA is reported first because it applies first. Two variables
    // steering the same setting stay two entries, and the texture dump switch asks for nothing.
    EXPECT_EQ(together, (std::vector<GraphicsOverrideAsk>{{"TAVRO_GRAPHICS_FXAA", {"Graphics.AA"}},
                                                         {"TAVRO_GRAPHICS_TAA", {"Graphics.AA"}}}));
}

}  // namespace
}  // namespace Fast::Tavro
