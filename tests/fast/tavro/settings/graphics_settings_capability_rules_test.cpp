/*
 * Runs whole settings through GraphicsSettingsService::Validate against chosen capability maps and
 * checks both results: the ordered list of issues and the settings after correction. Custom and
 * EverythingOn build the input, AllBut builds a map with named gaps, and IssuesOf turns the result
 * into pairs that compare directly. One table covers the gates one at a time, and the remaining
 * tests cover the order of steps, values without an enum name and the Authentic preset, whose
 * reset comes after the capability steps. Messages are compared word for word, so rewording one in
 * the service means changing it here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

using Id = GraphicsCapability;
using IssueList = std::vector<std::pair<std::string, std::string>>;

// The reason expected from a gate that passes on its capability's own reason when the map holds no
// entry for it; gates that need several inputs use the fixed messages below instead.
constexpr const char* kNotReported = "capability not reported";
constexpr const char* kGiMessage =
    "Global illumination requires NRI, sampled depth, normal/material guides, motion vectors and "
    "view metadata";
constexpr const char* kSsgiMessage =
    "Screen-space global illumination requires NRI, sampled depth, motion vectors and view "
    "metadata";
constexpr const char* kTaaMessage =
    "TAA requires motion vectors, temporal history and valid view metadata";
constexpr const char* kSmaaMessage = "SMAA 1x requires the three-stage NRI compute pipeline";
constexpr const char* kTemporalUpscalerMessage =
    "the selected temporal NRI upscaler or its guides are unavailable";
constexpr const char* kNisMessage = "NRI NIS is unavailable in this build or on this GPU";
constexpr const char* kMsaaMessage =
    "the selected color/depth MSAA resolve is unavailable on this GPU";
constexpr const char* kAoMessage = "AO requires NRI, sampled depth, normals and valid view metadata";
constexpr const char* kSsrMessage =
    "SSR requires NRI, sampled color/depth, normal/material guides and view metadata";
// Names a fallback rather than an end: the mode goes to HiZ. It is expected only where HiZ can
// still run; without sampled colour the case expects kSsrMessage and Off.
constexpr const char* kSssrMessage =
    "FidelityFX SSSR requires its Vulkan provider, motion vectors, temporal history and linear HDR "
    "working color; falling back to Hi-Z SSR";

IssueList IssuesOf(const GraphicsSettingsValidation& validation) {
    IssueList issues;
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        // Checked in passing for each issue: in these tests validation repairs what it reports. A
        // failure does not stop the loop, so the list is still complete.
        EXPECT_TRUE(issue.Corrected) << issue.Path;
        issues.emplace_back(issue.Path, issue.Message);
    }
    return issues;
}

GraphicsCapabilities AllBut(std::initializer_list<Id> missing) {
    GraphicsCapabilities capabilities = GraphicsCapabilities::AllAvailable();
    for (const Id id : missing) {
        // The reason carries the id's number, which is how the table can expect "missing 34" for
        // ScreenSpaceGlobalIllumination or "missing 24" for Cacao. Renumbering the enum changes
        // those texts.
        capabilities.Set(id, false, "missing " + std::to_string(static_cast<unsigned>(id)));
    }
    return capabilities;
}

// Custom, so that the Authentic reset leaves the techniques as validation made them.
GraphicsSettings Custom() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    return settings;
}

// Every capability-gated choice at once.
GraphicsSettings EverythingOn() {
    GraphicsSettings settings = Custom();
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    settings.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    settings.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    settings.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
    settings.AA.Mode = AntiAliasingMode::TAA;
    settings.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen;
    // The uncapped rate is what makes VSync off need a capability: under Interpolated3x the table
    // lets VSync stay off even on an empty map.
    settings.FrameRate.Mode = FrameRateMode::Uncapped;
    settings.Presentation.VSync = false;
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    settings.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
    return settings;
}

TEST(GraphicsSettingsCapabilityRules, AnEmptyMapTurnsEveryTechniqueOffInStepOrder) {
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(EverythingOn(), GraphicsCapabilities{});
    // Nine issues for nine gated choices, one each. The uncapped rate adds none of its own; it
    // shows up as the VSync issue. FidelityFXSSSR could fall back to HiZ, but HiZ is impossible
    // here too, so only the final kSsrMessage is reported and not both steps.
    EXPECT_EQ(IssuesOf(result), (IssueList{
                                    {"Graphics.Effects.SurfaceLighting", kNotReported},
                                    {"Graphics.Effects.DirectionalShadows.Mode", kNotReported},
                                    {"Graphics.Effects.PointShadows.Mode", kNotReported},
                                    {"Graphics.Effects.GlobalIllumination.Mode", kGiMessage},
                                    {"Graphics.AA.Mode", kTaaMessage},
                                    {"Graphics.Window.Mode", kNotReported},
                                    {"Graphics.Presentation.VSync", kNotReported},
                                    {"Graphics.Effects.AO.Mode", kAoMessage},
                                    {"Graphics.Effects.Reflections.Mode", kSsrMessage},
                                }));
    const GraphicsSettings& s = result.Settings;
    EXPECT_EQ(s.Effects.SurfaceLighting, SurfaceLightingMode::Native);
    EXPECT_EQ(s.Effects.DirectionalShadows.Mode, DirectionalShadowMode::Off);
    EXPECT_EQ(s.Effects.PointShadows.Mode, PointShadowMode::Off);
    EXPECT_EQ(s.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::Off);
    EXPECT_EQ(s.AA.Mode, AntiAliasingMode::Off);
    EXPECT_EQ(s.Window.Mode, GraphicsWindowMode::Borderless);
    // The correction turns VSync on, since it was leaving it off that needed the capability.
    EXPECT_TRUE(s.Presentation.VSync);
    EXPECT_EQ(s.Effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(s.Effects.Reflections.Mode, ReflectionMode::Off);
    // Corrected issues do not make a result unacceptable: nine were raised and Accepted still
    // holds.
    EXPECT_TRUE(result.Accepted());
}

TEST(GraphicsSettingsCapabilityRules, EveryCapabilityKeepsEveryTechnique) {
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(EverythingOn(), GraphicsCapabilities::AllAvailable());
    EXPECT_TRUE(result.Issues.empty());
    const GraphicsSettings& s = result.Settings;
    // The input asked for PerPixel. With the capability present it is raised to PerPixelPBR, and
    // the empty issue list above shows that this is not reported.
    EXPECT_EQ(s.Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    EXPECT_EQ(s.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
    EXPECT_EQ(s.Effects.PointShadows.Mode, PointShadowMode::CubeMaps);
    EXPECT_EQ(s.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::BrixelizerGI);
    EXPECT_EQ(s.AA.Mode, AntiAliasingMode::TAA);
    EXPECT_EQ(s.Window.Mode, GraphicsWindowMode::ExclusiveFullscreen);
    EXPECT_FALSE(s.Presentation.VSync);
    EXPECT_EQ(s.Effects.AO.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(s.Effects.Reflections.Mode, ReflectionMode::FidelityFXSSSR);
}

// One gated choice against one capability map: the expected issues and the mode it ends in.
struct GateCase {
    const char* name;
    // Applied to a fresh Custom() settings object, so a case states only what it changes.
    std::function<void(GraphicsSettings&)> choose;
    GraphicsCapabilities capabilities;
    IssueList issues;
    // A predicate instead of an expected settings object: a case looks only at the fields its gate
    // decides.
    std::function<bool(const GraphicsSettings&)> ends;
};

TEST(GraphicsSettingsCapabilityRules, EachGateCorrectsWithItsMessage) {
    // Builds a chooser for the AA cases. The inner lambdas here and below capture by value,
    // because mode, provider and samples are parameters that are gone when the loop calls the
    // function later; a reference would dangle.
    const auto aa = [](AntiAliasingMode mode, UpscalerProvider provider = UpscalerProvider::NIS,
                       std::uint8_t samples = 1) {
        return [=](GraphicsSettings& s) {
            s.AA.Mode = mode;
            s.AA.Upscaler.Provider = provider;
            s.AA.MsaaSamples = samples;
        };
    };
    // The sample count is checked with the mode because the two are settled together. MSAA moves
    // to the nearest count on offer: 16 without 8x gives 4, and 4 with only 2x and 8x left gives
    // 2. The lower count wins a tie, so 3 becomes 2 although 4 is equally close. Where MSAA cannot
    // run, or TAA is chosen, the count ends at 1.
    const auto aaEnds = [](AntiAliasingMode mode, std::uint8_t samples) {
        return [=](const GraphicsSettings& s) {
            return s.AA.Mode == mode && s.AA.MsaaSamples == samples;
        };
    };
    // Also used with 7, which has no name: that case expects its own "unknown" text even on an
    // empty map, so the check for a known mode comes ahead of the capability gates.
    const auto gi = [](GlobalIlluminationMode mode) {
        return [=](GraphicsSettings& s) { s.Effects.GlobalIllumination.Mode = mode; };
    };
    const auto giEnds = [](GlobalIlluminationMode mode) {
        return [=](const GraphicsSettings& s) { return s.Effects.GlobalIllumination.Mode == mode; };
    };
    // For CACAO and MXAO two layers apply: the shared inputs, reported with kAoMessage, then the
    // technique's own capability, reported with the reason from the map. An empty map fails both,
    // yet only the first is expected to be reported.
    const auto ao = [](AmbientOcclusionMode mode) {
        return [=](GraphicsSettings& s) { s.Effects.AO.Mode = mode; };
    };
    const auto aoOff = [](const GraphicsSettings& s) {
        return s.Effects.AO.Mode == AmbientOcclusionMode::Off;
    };
    const auto ssr = [](ReflectionMode mode) {
        return [=](GraphicsSettings& s) { s.Effects.Reflections.Mode = mode; };
    };
    // Reflections can end in HiZ as well as Off, so the expected mode is a parameter here, unlike
    // in aoOff.
    const auto ssrEnds = [](ReflectionMode mode) {
        return [=](const GraphicsSettings& s) { return s.Effects.Reflections.Mode == mode; };
    };
    const GraphicsCapabilities none;
    const std::string gtaoPath = "Graphics.Effects.AO.Mode";
    const std::string ssrPath = "Graphics.Effects.Reflections.Mode";
    const std::string giPath = "Graphics.Effects.GlobalIllumination.Mode";

    // Set with a text of its own to show that the BrixelizerGI gate passes on the map's reason
    // when only the technique is missing, and uses kGiMessage when a shared input such as
    // ViewMetadata is.
    GraphicsCapabilities brixelizerWithReason = GraphicsCapabilities::AllAvailable();
    brixelizerWithReason.Set(Id::GlobalIllumination, false, "Brixelizer is not in this build");
    // An empty reason must arrive as an empty message; it is not replaced by kNotReported, which
    // stands for an id without an entry.
    GraphicsCapabilities emptyReason = GraphicsCapabilities::AllAvailable();
    emptyReason.Set(Id::ExclusiveFullscreen, false, "");

    // Read each row as name, choice, capabilities, issues and final state. The upscaler rows mark
    // a boundary: NIS passes without MotionVectors and TemporalAa, whereas DLSS fails when only
    // TemporalAa is missing. Provider 9 has no name and passes without UpscalerDlss, so it is not
    // held to that capability. An upscaler issue names Graphics.AA.Upscaler, though it is the mode
    // that is turned off.
    const std::vector<GateCase> cases{
        {"screen-space GI without anything", gi(GlobalIlluminationMode::ScreenSpaceGI), none,
         {{giPath, kSsgiMessage}}, giEnds(GlobalIlluminationMode::Off)},
        {"screen-space GI without itself", gi(GlobalIlluminationMode::ScreenSpaceGI),
         AllBut({Id::ScreenSpaceGlobalIllumination}), {{giPath, "missing 34"}},
         giEnds(GlobalIlluminationMode::Off)},
        {"BrixelizerGI without itself gives the published reason",
         gi(GlobalIlluminationMode::BrixelizerGI), brixelizerWithReason,
         {{giPath, "Brixelizer is not in this build"}}, giEnds(GlobalIlluminationMode::Off)},
        {"BrixelizerGI without view metadata", gi(GlobalIlluminationMode::BrixelizerGI),
         AllBut({Id::ViewMetadata}), {{giPath, kGiMessage}}, giEnds(GlobalIlluminationMode::Off)},
        {"GI mode 7 is unknown, whatever is available", gi(static_cast<GlobalIlluminationMode>(7)),
         none, {{giPath, "unknown global illumination mode"}},
         giEnds(GlobalIlluminationMode::Off)},
        {"SMAA 1x", aa(AntiAliasingMode::SMAA1x), none, {{"Graphics.AA.Mode", kSmaaMessage}},
         aaEnds(AntiAliasingMode::Off, 1)},
        {"TAA without temporal history", aa(AntiAliasingMode::TAA), AllBut({Id::TemporalAa}),
         {{"Graphics.AA.Mode", kTaaMessage}}, aaEnds(AntiAliasingMode::Off, 1)},
        {"NIS without itself", aa(AntiAliasingMode::Upscaler, UpscalerProvider::NIS),
         AllBut({Id::UpscalerNis}), {{"Graphics.AA.Upscaler", kNisMessage}},
         aaEnds(AntiAliasingMode::Off, 1)},
        {"NIS needs no temporal inputs", aa(AntiAliasingMode::Upscaler, UpscalerProvider::NIS),
         AllBut({Id::MotionVectors, Id::TemporalAa}), {}, aaEnds(AntiAliasingMode::Upscaler, 1)},
        {"FSR without anything", aa(AntiAliasingMode::Upscaler, UpscalerProvider::FSR), none,
         {{"Graphics.AA.Upscaler", kTemporalUpscalerMessage}}, aaEnds(AntiAliasingMode::Off, 1)},
        {"XeSS without itself", aa(AntiAliasingMode::Upscaler, UpscalerProvider::XeSS),
         AllBut({Id::UpscalerXess}), {{"Graphics.AA.Upscaler", kTemporalUpscalerMessage}},
         aaEnds(AntiAliasingMode::Off, 1)},
        {"DLSS with itself but without temporal history",
         aa(AntiAliasingMode::Upscaler, UpscalerProvider::DLSS), AllBut({Id::TemporalAa}),
         {{"Graphics.AA.Upscaler", kTemporalUpscalerMessage}}, aaEnds(AntiAliasingMode::Off, 1)},
        {"an unknown provider is gated like NIS but is temporal",
         aa(AntiAliasingMode::Upscaler, static_cast<UpscalerProvider>(9)), AllBut({Id::UpscalerDlss}),
         {}, aaEnds(AntiAliasingMode::Upscaler, 1)},
        {"MSAA with one sample takes the lowest count offered", aa(AntiAliasingMode::MSAA),
         GraphicsCapabilities::AllAvailable(),
         {{"Graphics.AA.MsaaSamples",
           "MSAA with 1 sample is no multisampling: it uses 2x, the lowest count this device offers"}},
         aaEnds(AntiAliasingMode::MSAA, 2)},
        {"MSAA 4x without its sampling takes the lower of two as near",
         aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 4), AllBut({Id::Msaa4x}),
         {{"Graphics.AA.MsaaSamples", "MSAA 4x is not offered by this device: it uses 2x, the nearest count it offers"}},
         aaEnds(AntiAliasingMode::MSAA, 2)},
        {"MSAA 4x with no count offered", aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 4),
         AllBut({Id::Msaa2x, Id::Msaa4x, Id::Msaa8x}), {{"Graphics.AA.MsaaSamples", kMsaaMessage}},
         aaEnds(AntiAliasingMode::Off, 1)},
        {"MSAA 8x without the depth resolve", aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 8),
         AllBut({Id::MsaaDepthResolve}), {{"Graphics.AA.MsaaSamples", kMsaaMessage}},
         aaEnds(AntiAliasingMode::Off, 1)},
        {"MSAA 2x only needs 2x sampling", aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 2),
         AllBut({Id::Msaa4x, Id::Msaa8x}), {}, aaEnds(AntiAliasingMode::MSAA, 2)},
        {"TAA with 4 samples drops them silently",
         aa(AntiAliasingMode::TAA, UpscalerProvider::NIS, 4), GraphicsCapabilities::AllAvailable(),
         {}, aaEnds(AntiAliasingMode::TAA, 1)},
        {"3 samples are unsupported", aa(AntiAliasingMode::TAA, UpscalerProvider::NIS, 3),
         GraphicsCapabilities::AllAvailable(),
         {{"Graphics.AA.MsaaSamples", "unsupported sample count reset to 1"}},
         aaEnds(AntiAliasingMode::TAA, 1)},
        {"MSAA with 3 samples runs at the nearest count", aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 3),
         GraphicsCapabilities::AllAvailable(),
         {{"Graphics.AA.MsaaSamples", "MSAA 3x is not offered by this device: it uses 2x, the nearest count it offers"}},
         aaEnds(AntiAliasingMode::MSAA, 2)},
        {"MSAA with 16 samples runs at the nearest count", aa(AntiAliasingMode::MSAA, UpscalerProvider::NIS, 16),
         AllBut({Id::Msaa8x}),
         {{"Graphics.AA.MsaaSamples", "MSAA 16x is not offered by this device: it uses 4x, the nearest count it offers"}},
         aaEnds(AntiAliasingMode::MSAA, 4)},
        {"GTAO", ao(AmbientOcclusionMode::GTAO), none, {{gtaoPath, kAoMessage}}, aoOff},
        {"CACAO without anything reports once", ao(AmbientOcclusionMode::CACAO), none,
         {{gtaoPath, kAoMessage}}, aoOff},
        {"CACAO without itself", ao(AmbientOcclusionMode::CACAO), AllBut({Id::Cacao}),
         {{gtaoPath, "missing 24"}}, aoOff},
        {"MXAO without itself", ao(AmbientOcclusionMode::MXAO), AllBut({Id::Mxao}),
         {{gtaoPath, "missing 33"}}, aoOff},
        {"MXAO", ao(AmbientOcclusionMode::MXAO), none, {{gtaoPath, kAoMessage}}, aoOff},
        {"HiZ", ssr(ReflectionMode::HiZ), none, {{ssrPath, kSsrMessage}},
         ssrEnds(ReflectionMode::Off)},
        {"FidelityFX SSSR without its provider falls back to HiZ",
         ssr(ReflectionMode::FidelityFXSSSR), AllBut({Id::FidelityFxSssr}), {{ssrPath, kSssrMessage}},
         ssrEnds(ReflectionMode::HiZ)},
        {"FidelityFX SSSR without linear colour falls back to HiZ",
         ssr(ReflectionMode::FidelityFXSSSR), AllBut({Id::LinearSceneColor}),
         {{ssrPath, kSssrMessage}}, ssrEnds(ReflectionMode::HiZ)},
        {"FidelityFX SSSR without sampled colour ends Off with one issue",
         ssr(ReflectionMode::FidelityFXSSSR), AllBut({Id::SampledColor}), {{ssrPath, kSsrMessage}},
         ssrEnds(ReflectionMode::Off)},
        {"an empty published reason is copied as it is",
         [](GraphicsSettings& s) { s.Window.Mode = GraphicsWindowMode::ExclusiveFullscreen; },
         emptyReason, {{"Graphics.Window.Mode", ""}},
         [](const GraphicsSettings& s) { return s.Window.Mode == GraphicsWindowMode::Borderless; }},
        {"VSync stays off below an uncapped frame rate where it can",
         [](GraphicsSettings& s) {
             s.FrameRate.Mode = FrameRateMode::Interpolated3x;
             s.Presentation.VSync = false;
         },
         none, {}, [](const GraphicsSettings& s) { return !s.Presentation.VSync; }},
        {"native lighting becomes NativePBR silently",
         [](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::Native; },
         GraphicsCapabilities::AllAvailable(), {},
         [](const GraphicsSettings& s) {
             return s.Effects.SurfaceLighting == SurfaceLightingMode::NativePBR;
         }},
        {"NativePBR falls back to Native",
         [](GraphicsSettings& s) { s.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR; },
         AllBut({Id::SurfaceLighting}), {{"Graphics.Effects.SurfaceLighting", "missing 31"}},
         [](const GraphicsSettings& s) {
             // Native is the floor: losing SurfaceLighting leads here from NativePBR, as the empty
             // map did from PerPixel, and the result is not raised to NativePBR again.
             return s.Effects.SurfaceLighting == SurfaceLightingMode::Native;
         }},
    };
    for (const GateCase& gate : cases) {
        SCOPED_TRACE(gate.name);
        GraphicsSettings settings = Custom();
        gate.choose(settings);
        const GraphicsSettingsValidation result =
            GraphicsSettingsService::Validate(std::move(settings), gate.capabilities);
        EXPECT_EQ(IssuesOf(result), gate.issues);
        EXPECT_TRUE(gate.ends(result.Settings));
    }
}

TEST(GraphicsSettingsCapabilityRules, TheUpscalerProviderIsKeptWhenTheModeTurnsOff) {
    GraphicsSettings settings = Custom();
    settings.AA.Mode = AntiAliasingMode::Upscaler;
    settings.AA.Upscaler.Provider = UpscalerProvider::DLSS;
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities{});
    EXPECT_EQ(result.Settings.AA.Mode, AntiAliasingMode::Off);
    // Only the mode is switched off. The provider stays DLSS, so the user's choice is still there
    // when the mode is turned on again.
    EXPECT_EQ(result.Settings.AA.Upscaler.Provider, UpscalerProvider::DLSS);
}

TEST(GraphicsSettingsCapabilityRules, AWindowModeWithoutANameIsRestoredToWindowedWithAnIssue) {
    GraphicsSettings settings = Custom();
    // The map below has every capability, so the correction comes from the value alone. It ends in
    // Windowed, whereas a named but unavailable ExclusiveFullscreen ends in Borderless.
    settings.Window.Mode = static_cast<GraphicsWindowMode>(3);
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities::AllAvailable());
    EXPECT_EQ(result.Settings.Window.Mode, GraphicsWindowMode::Windowed);
    EXPECT_EQ(IssuesOf(result), (IssueList{{"Graphics.Window.Mode", "unknown window mode"}}));
}

TEST(GraphicsSettingsCapabilityRules, AuthenticKeepsTheDefaultLookAndTheUsersOwnSettings) {
    GraphicsSettings settings = EverythingOn();
    settings.Preset = GraphicsPreset::Authentic;
    settings.RenderScale = 1.5f;
    // TAA is still the mode, so 4 samples drop to 1 without an issue and the count of nine below
    // holds.
    settings.AA.MsaaSamples = 4;
    settings.AA.TAA.HistoryWeight = 0.5f;
    settings.Presentation.VSync = false;
    settings.Camera = {1.2f, true};
    settings.Output = {1920, 1080, 144};
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    settings.Effects.AO.Radius = 3.0f;
    settings.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    // Both rules start with RuleId 0. The first is given 5 on the next line; the second keeps 0,
    // and validation numbers it 6, past the id in use.
    settings.Effects.Reflections.Materials.resize(2);
    settings.Effects.Reflections.Materials[0].RuleId = 5;
    settings.Grass.Quality = GrassQuality::High;
    settings.Grass.Budget.MaxInstancesPerRoom = 150000;
    settings.Grass.Sources.resize(1);
    settings.Grass.Sources[0].RuleId = 3;
    GrassMaskRule mask;
    mask.Rule.Target = {"overlay", 0x55, 64, 64, 7};
    settings.Grass.Masks = {mask};
    settings.GrassSavedPreset.Budget.DrawDistance = 1e9f;  // never validated
    settings.TexturePacks.Razizi.LoadDirectory = "packs";

    // MXAO replaced GTAO above and still counts as one AO issue, so the nine are the same gates as
    // in the first test of this suite: three for lighting and shadows, then GI, AA, window, VSync,
    // AO and reflections.
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities{});
    // The capability issues of the earlier steps stay; the reset itself reports nothing.
    EXPECT_EQ(result.Issues.size(), 9u);
    const GraphicsSettings& s = result.Settings;
    const GraphicsSettings defaults;
    EXPECT_EQ(s.Preset, GraphicsPreset::Authentic);
    EXPECT_EQ(s.RenderScale, 1.0f);
    EXPECT_EQ(s.AA.Mode, AntiAliasingMode::Off);
    EXPECT_EQ(s.AA.MsaaSamples, 1);
    // The reset does not replace AA as a whole: the mode and sample count are at their defaults,
    // but the TAA tuning of 0.5 stays instead of returning to 0.9.
    EXPECT_EQ(s.AA.TAA.HistoryWeight, 0.5f);
    EXPECT_EQ(s.FrameRate.Mode, FrameRateMode::Original30);
    EXPECT_EQ(s.Camera.FovMultiplier, 1.0f);
    EXPECT_FALSE(s.Camera.ExtendedDrawDistance);
    EXPECT_EQ(s.Effects.AO.Mode, AmbientOcclusionMode::Off);
    // The AO section is reset beyond its mode: the radius of 3 is gone although no capability
    // issue concerns it.
    EXPECT_EQ(s.Effects.AO.Radius, defaults.Effects.AO.Radius);
    EXPECT_EQ(s.Effects.Toon.Mode, ToonMode::Off);
    EXPECT_EQ(s.Effects.SurfaceLighting, SurfaceLightingMode::Native);
    EXPECT_EQ(s.Grass.Quality, GrassQuality::Off);
    // High quality and a budget of 150000 are both withdrawn, while the grass rules checked below
    // survive. Within Grass the reset therefore separates the look from the rules.
    EXPECT_EQ(s.Grass.Budget.MaxInstancesPerRoom, 0u);
    // The user's rules, validated, and the machine's settings.
    ASSERT_EQ(s.Effects.Reflections.Materials.size(), 2u);
    EXPECT_EQ(s.Effects.Reflections.Materials[0].RuleId, 5u);
    EXPECT_EQ(s.Effects.Reflections.Materials[1].RuleId, 6u);
    // ASSERT ends the test here if the list is empty, as the index on the next line would read
    // past the end.
    ASSERT_EQ(s.Grass.Sources.size(), 1u);
    EXPECT_EQ(s.Grass.Sources[0].RuleId, 3u);
    ASSERT_EQ(s.Grass.Masks.size(), 1u);
    EXPECT_EQ(s.Grass.Masks[0].Rule.Target.AssetName, "overlay");
    // Borderless is the result of the fullscreen gate. The default is Windowed, so the reset has
    // left the window mode alone.
    EXPECT_EQ(s.Window.Mode, GraphicsWindowMode::Borderless);
    EXPECT_EQ(s.Output.Width, 1920u);
    EXPECT_EQ(s.Output.RefreshRate, 144u);
    EXPECT_TRUE(s.Presentation.VSync);  // corrected by its own step, kept by the reset
    EXPECT_EQ(s.GrassSavedPreset.Budget.DrawDistance, 1e9f);
    EXPECT_EQ(s.TexturePacks.Razizi.LoadDirectory, "packs");
}

}  // namespace
}  // namespace Fast::Tavro
