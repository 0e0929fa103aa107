/*
 * Checks the built-in presets and how they are applied to settings already in use. The Enhanced
 * preset comes from an embedded JSON document that must equal the output of a Python script, while
 * Authentic and Custom are the defaults and Toon changes some of them. Preset gives the plain
 * content; PresetForCurrent combines it with the host-owned settings of the current state, as
 * KeepHostOwnedSettings does. Results are compared as serialized documents, with kHostOwnedPaths
 * naming the members that must survive.
 */
#include "fast/tavro/settings/graphics_presets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// Runs the script and returns what it wrote to standard output. Failures come back as text too, so
// the comparison in the test fails and shows the reason in place of the document.
std::string ScriptOutput() {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_GRAPHICS_SETTINGS_FIXTURES) + "/enhanced_preset.py";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) return "could not start the script";
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // release() takes the pipe away from the smart pointer, so it is closed once, here, where the
    // result can be read. The value is the raw wait status, not the exit code: on Linux a script
    // that exits with 1 shows as "exit 256".
    const int status = pclose(pipe.release());
    return status == 0 ? text : "exit " + std::to_string(status);
}

json Doc(const GraphicsSettings& s) { return SerializeGraphicsSettings(s); }

// Every host-owned setting away from its default, and look settings too.
GraphicsSettings HostSettings() {
    GraphicsSettings s;
    s.Preset = GraphicsPreset::Custom;
    s.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
    s.Window.Display = 2;
    s.Output = {3840, 2160, 144};
    s.Presentation.VSync = false;
    s.TexturePacks.Razizi = {false, true, true, "/packs/load", "/packs/dump"};
    s.Grass.Sources.resize(2);
    s.Grass.Sources[1].RuleId = 7;
    s.Grass.Masks.resize(1);
    s.Grass.Masks[0].Strength = 0.5f;
    s.GrassSavedPreset.Budget.MaxInstancesPerRoom = 1234;
    s.GrassSavedPreset.Sources.resize(3);
    s.Effects.Reflections.Materials.resize(2);
    s.Effects.Reflections.Materials[0].Roughness = 0.5f;
    // These last two are look settings. A preset must replace them, and the wind speed of 9 is the
    // value the test below checks has gone.
    s.AA.Mode = AntiAliasingMode::TAA;
    s.Grass.Wind.Speed = 9.0f;
    return s;
}

// Both documents are read with at(), which throws for an absent path, so a host-owned path that
// the writer does not produce fails the test instead of passing unnoticed.
void ExpectHostOwnedFrom(const GraphicsSettings& result, const GraphicsSettings& host) {
    const json got = Doc(result);
    const json want = Doc(host);
    for (const std::string_view path : kHostOwnedPaths) {
        const json::json_pointer pointer{std::string(path)};
        EXPECT_EQ(got.at(pointer), want.at(pointer)) << path;
    }
}

TEST(GraphicsPresets, TheEmbeddedEnhancedDocumentIsTheScriptOutputAndDecodesCleanly) {
    const std::string_view text = EnhancedPresetDocument();
    // The size is fixed apart from the content, so a change to the script needs the embedded text
    // and this number updated together.
    EXPECT_EQ(text.size(), 6953u);
    EXPECT_EQ(std::string(text), ScriptOutput());
    const json document = json::parse(text);
    EXPECT_EQ(document.at("SchemaVersion"), 15);
    const GraphicsSettingsLoadResult read = DeserializeGraphicsSettings(document, GraphicsSettings{});
    // Only the sections the document leaves out may be named, and none may be corrected.
    for (const GraphicsSettingsIssue& issue : read.Issues) {
        EXPECT_TRUE(issue.Path == "Graphics.Window" || issue.Path == "Graphics.Output" ||
                    issue.Path == "Graphics.Presentation" || issue.Path == "Graphics.TexturePacks" ||
                    issue.Path == "Graphics.GrassSavedPreset" || issue.Path.starts_with("Graphics.Grass.Sources") ||
                    issue.Path.starts_with("Graphics.Grass.Masks") ||
                    issue.Path.starts_with("Graphics.Effects.Reflections"))
            << issue.Path << ": " << issue.Message;
    }
    // Every value the document names comes back as written: nothing was normalised.
    const json written = Doc(read.Settings);
    // Flattening yields one pointer per leaf, so only values the document names are compared and
    // sections filled from defaults are ignored. An empty list or object flattens to null, so one
    // in the document would not equal its written form.
    const json flat = document.flatten();
    for (const auto& item : flat.items()) {
        const json::json_pointer pointer{item.key()};
        EXPECT_EQ(written.at(pointer), item.value()) << item.key();
    }
}

TEST(GraphicsPresets, BuiltInPresetsHoldTheirContent) {
    const GraphicsSettings defaults;
    EXPECT_EQ(Doc(GraphicsSettingsService::Preset(GraphicsPreset::Authentic)), Doc(defaults));
    GraphicsSettings custom = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    EXPECT_EQ(custom.Preset, GraphicsPreset::Custom);
    // Custom is the defaults under another mark; putting the mark back lets the whole documents be
    // compared.
    custom.Preset = GraphicsPreset::Authentic;
    EXPECT_EQ(Doc(custom), Doc(defaults));
    // A value outside the enum is neither rejected nor replaced: the result carries it on as its
    // mark.
    const GraphicsSettings outside = GraphicsSettingsService::Preset(static_cast<GraphicsPreset>(9));
    EXPECT_EQ(static_cast<int>(outside.Preset), 9);

    const GraphicsSettings enhanced = GraphicsSettingsService::Preset(GraphicsPreset::Enhanced);
    EXPECT_EQ(enhanced.Preset, GraphicsPreset::Enhanced);
    EXPECT_EQ(enhanced.Output.Width, 1280u);
    EXPECT_TRUE(enhanced.Effects.Reflections.Water);
    EXPECT_EQ(enhanced.Effects.AO.Mode, AmbientOcclusionMode::MXAO);
    EXPECT_EQ(enhanced.AA.Upscaler.Provider, UpscalerProvider::DLSS);
    EXPECT_EQ(enhanced.Grass.Quality, GrassQuality::Custom);
    EXPECT_EQ(enhanced.Grass.Budget.MaxInstancesPerRoom, 500000u);
    // Enhanced carries its own grass settings as the saved grass preset too, whereas Toon below
    // leaves the saved one at the default.
    EXPECT_EQ(Doc(enhanced).at("GrassSavedPreset"), Doc(enhanced).at("Grass"));
    // Equal addresses show that the settings are held in one shared object and not built anew for
    // each call.
    EXPECT_EQ(&EnhancedPresetSettings(), &EnhancedPresetSettings());

    const GraphicsSettings toon = GraphicsSettingsService::Preset(GraphicsPreset::Toon);
    EXPECT_EQ(toon.Preset, GraphicsPreset::Toon);
    EXPECT_EQ(toon.AA.Mode, AntiAliasingMode::FXAA);
    EXPECT_EQ(toon.FrameRate.Mode, FrameRateMode::Interpolated2x);
    EXPECT_EQ(toon.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
    EXPECT_EQ(toon.Effects.AO.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(toon.Effects.AO.Quality, 1);
    EXPECT_EQ(toon.Effects.Toon.Mode, ToonMode::PostProcessPreview);
    EXPECT_EQ(toon.Grass.Quality, GrassQuality::Medium);
    EXPECT_EQ(toon.Grass.Budget.MaxInstancesPerRoom, 75000u);
    EXPECT_EQ(toon.Grass.Performance.SegmentLodStartDistance, 540.0f);
    EXPECT_EQ(toon.Grass.Wind.DirectionDegrees, 35.0f);
    EXPECT_EQ(toon.Grass.Wind.Speed, 1.2f);
    // The overrides are all it changes: the saved grass preset stays at the default.
    EXPECT_EQ(Doc(toon).at("GrassSavedPreset"), Doc(defaults).at("GrassSavedPreset"));
}

TEST(GraphicsPresets, PresetsAppliedToCurrentSettingsKeepTheHostOwnedOnes) {
    const GraphicsSettings host = HostSettings();
    for (const GraphicsPreset preset : {GraphicsPreset::Authentic, GraphicsPreset::Enhanced, GraphicsPreset::Toon}) {
        SCOPED_TRACE(static_cast<int>(preset));
        const GraphicsSettings applied = GraphicsSettingsService::PresetForCurrent(preset, host);
        EXPECT_EQ(applied.Preset, preset);
        ExpectHostOwnedFrom(applied, host);
        // The look comes from the preset.
        GraphicsSettings expected = GraphicsSettingsService::KeepHostOwnedSettings(
            GraphicsSettingsService::Preset(preset), host);
        EXPECT_EQ(Doc(applied), Doc(expected));
        // 9 is the host's wind speed. Finding it here would mean that the whole grass block was
        // kept instead of only its host-owned members.
        EXPECT_NE(applied.Grass.Wind.Speed, 9.0f);
    }
    const GraphicsSettings toon = GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Toon, host);
    EXPECT_EQ(toon.Grass.Budget.MaxInstancesPerRoom, 75000u);
    EXPECT_EQ(toon.Grass.Quality, GrassQuality::Medium);
    // The grass block is mixed: budget and quality come from Toon, while the two sources come from
    // the host.
    EXPECT_EQ(toon.Grass.Sources.size(), 2u);

    GraphicsSettings authenticHost = host;
    authenticHost.Preset = GraphicsPreset::Authentic;
    // Choosing Custom keeps the current look and changes only the mark. The input differs from
    // host in nothing but its Authentic mark, so the result must equal host.
    const GraphicsSettings custom = GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Custom, authenticHost);
    EXPECT_EQ(Doc(custom), Doc(host));

    EXPECT_EQ(Doc(GraphicsSettingsService::KeepHostOwnedSettings(host, host)), Doc(host));
    // Deep copies: the result does not share the source's lists.
    GraphicsSettings source = host;
    // The source is emptied only after the call, so shared storage would show up as a cleared path
    // or an empty list in the result.
    GraphicsSettings kept = GraphicsSettingsService::KeepHostOwnedSettings(GraphicsSettings{}, source);
    source.TexturePacks.Razizi.LoadDirectory.clear();
    source.Grass.Sources.clear();
    EXPECT_EQ(kept.TexturePacks.Razizi.LoadDirectory, "/packs/load");
    EXPECT_EQ(kept.Grass.Sources.size(), 2u);
}

}  // namespace
}  // namespace Fast::Tavro
