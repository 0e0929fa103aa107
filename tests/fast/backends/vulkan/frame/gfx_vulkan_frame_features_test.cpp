/*
 * Checks the rules that turn graphics settings into per-frame renderer features, and those that
 * build grass placement rules from texture selectors. ResolveFrameFeatures takes the settings, two
 * environment switches and facts about the device, so these cases need no window or renderer. Most
 * tests walk a table: each row starts from fresh settings, changes a few fields and compares the
 * result, with the row's name or inputs printed on failure. The preset matters throughout, since
 * default settings are Authentic and hold several features off. The grass tests cover the hash
 * filter, the numbering, the default values and the rule limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/settings/upscaler_contract.h"
#include "scoped_env.h"

namespace {

using namespace Fast;
using namespace Fast::Tavro;
using Requests = Fast::Renderer3ds::PicaAttachmentFeatureRequests;
using vulkan_backend_test::ScopedEnv;

// Each bit has the value of the sample count it stands for, as in Vulkan's sample count flags, so
// 1 | 2 | 8 means that 4 is not supported.
constexpr std::uint32_t kAllSampleCounts = 1 | 2 | 4 | 8;

// Default settings use the Authentic preset, which forces flags such as temporalAa off. Tests that
// want to see a mode's own effect must start from here instead.
GraphicsSettings Custom() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    return settings;
}

TEST(FrameFeatures, MsaaRequestFollowsDepthResolveAndSupportedCounts) {
    struct Case {
        AntiAliasingMode mode;
        std::uint8_t samples;
        bool depthResolve;
        std::uint32_t supported;
        std::uint32_t expected;
    };
    // A request is brought to a power of two from 2 to 8: 6 becomes 4, 16 becomes 8 and 1 becomes
    // 2. If the device lacks that count the result is 1, not the next lower one: 6 with 1 | 2 | 8
    // gives 1 although 2 is supported. Without depth resolve, or in another mode, it is 1 as well.
    const Case cases[] = {
        {AntiAliasingMode::MSAA, 6, true, kAllSampleCounts, 4},
        {AntiAliasingMode::MSAA, 6, true, 1 | 2 | 8, 1},
        {AntiAliasingMode::MSAA, 16, true, kAllSampleCounts, 8},
        {AntiAliasingMode::MSAA, 1, true, kAllSampleCounts, 2},
        {AntiAliasingMode::MSAA, 8, false, kAllSampleCounts, 1},
        {AntiAliasingMode::TAA, 8, true, kAllSampleCounts, 1},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Custom();
        settings.AA.Mode = c.mode;
        settings.AA.MsaaSamples = c.samples;
        const FrameFeatures features =
            ResolveFrameFeatures(settings, {}, {.depthResolve = c.depthResolve, .supportedSampleCounts = c.supported});
        // The cast is needed because a stream prints an 8-bit integer as a character.
        EXPECT_EQ(features.msaaSamples, c.expected) << "samples " << int(c.samples) << " supported " << c.supported;
    }
}

TEST(FrameFeatures, InternalScaleIsClampedPerMode) {
    struct Case {
        AntiAliasingMode mode;
        float factor;
        float renderScale;
        float expected;
    };
    // With an upscaler the scale is one over the factor, the factor being held to at most 3, and
    // the render scale is ignored: factor 1.5 with render scale 0.1 gives 1 / 1.5. In the other
    // modes the factor is ignored and the render scale is held between 1/3 and 2, so 5 gives 2 and
    // 0.1 gives 1/3. NaN and infinity give 1; infinity does not become the upper bound.
    const Case cases[] = {
        {AntiAliasingMode::Upscaler, 4.0f, 1.0f, 1.0f / 3.0f},
        {AntiAliasingMode::Upscaler, 1.5f, 0.1f, 1.0f / 1.5f},
        {AntiAliasingMode::Upscaler, 1.0f, 2.0f, 1.0f},
        {AntiAliasingMode::Off, 4.0f, std::nanf(""), 1.0f},
        {AntiAliasingMode::Off, 1.0f, INFINITY, 1.0f},
        {AntiAliasingMode::TAA, 1.0f, 5.0f, 2.0f},
        {AntiAliasingMode::Off, 1.0f, 0.1f, 1.0f / 3.0f},
        {AntiAliasingMode::MSAA, 3.0f, 1.25f, 1.25f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ResolveInternalScale(c.mode, c.factor, c.renderScale), c.expected)
            << "mode " << int(c.mode) << " factor " << c.factor << " render scale " << c.renderScale;
    }

    // The same rule through the full resolver, which must take the factor from the chosen quality
    // level.
    GraphicsSettings settings = Custom();
    settings.AA.Mode = AntiAliasingMode::Upscaler;
    settings.AA.Upscaler.Quality = UpscalerQuality::Balanced;
    EXPECT_FLOAT_EQ(ResolveFrameFeatures(settings, {}, {}).internalScale,
                    1.0f / UpscalerScalingFactor(UpscalerQuality::Balanced));
}

TEST(FrameFeatures, NativeFidelityForcesTheTemporalAndCompositeFlagsOff) {
    // The overlay is reported as available, so its absence under Authentic is due to the preset
    // and not to the device.
    const FrameDeviceFacts overlay{.uiOverlayAvailable = true};
    for (const AntiAliasingMode mode : {AntiAliasingMode::TAA, AntiAliasingMode::Upscaler}) {
        GraphicsSettings settings;  // Authentic
        settings.AA.Mode = mode;
        settings.AA.Upscaler.Provider = UpscalerProvider::FSR;
        settings.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
        // Both switches are on as well: the environment cannot bring back what native fidelity
        // turns off.
        const FrameFeatures authentic = ResolveFrameFeatures(settings, {.taa = true, .motion = true}, overlay);
        EXPECT_TRUE(authentic.nativeFidelity);
        EXPECT_FALSE(authentic.temporalAa);
        EXPECT_FALSE(authentic.upscaleOrMotionComposite);
        EXPECT_FALSE(authentic.taaOrSmaa);
        EXPECT_FALSE(authentic.uiOverlayPass);
        EXPECT_FALSE(authentic.temporalHistory);
        EXPECT_FALSE(authentic.globalIllumination);
        EXPECT_FALSE(authentic.screenSpaceGi);

        // The settings stay as they were apart from the preset, and the switches are now off, so
        // the flags that appear come from the anti-aliasing mode itself.
        settings.Preset = GraphicsPreset::Enhanced;
        const FrameFeatures enhanced = ResolveFrameFeatures(settings, {}, overlay);
        EXPECT_FALSE(enhanced.nativeFidelity);
        EXPECT_TRUE(enhanced.temporalAa);
        EXPECT_TRUE(enhanced.upscaleOrMotionComposite);
        // The two modes part here: TAA sets the TAA/SMAA flag, while the upscaler gets the
        // separate overlay pass for the user interface.
        EXPECT_EQ(enhanced.taaOrSmaa, mode == AntiAliasingMode::TAA);
        EXPECT_EQ(enhanced.uiOverlayPass, mode == AntiAliasingMode::Upscaler);
        EXPECT_TRUE(enhanced.temporalHistory);
    }
}

TEST(FrameFeatures, AntiAliasingModesAndSwitches) {
    struct Case {
        const char* name;
        AntiAliasingMode mode;
        UpscalerProvider provider;
        FrameFeatureSwitches switches;
        bool temporalAa, composite, taaOrSmaa, temporalHistory;
        std::uint32_t fxaa;
    };
    // An upscaler counts as temporal by its provider: NIS needs the composite but no history, DLSS
    // needs both. The TAA switch with mode Off gives the same flags as TAA mode. The motion switch
    // keeps history and the composite without turning temporal anti-aliasing on.
    const Case cases[] = {
        {"off", AntiAliasingMode::Off, UpscalerProvider::NIS, {}, false, false, false, false, 0},
        {"fxaa", AntiAliasingMode::FXAA, UpscalerProvider::NIS, {}, false, false, false, false, 1},
        {"smaa", AntiAliasingMode::SMAA1x, UpscalerProvider::NIS, {}, false, true, true, false, 0},
        {"taa", AntiAliasingMode::TAA, UpscalerProvider::NIS, {}, true, true, true, true, 0},
        {"spatial upscaler", AntiAliasingMode::Upscaler, UpscalerProvider::NIS, {}, false, true, false, false, 0},
        {"temporal upscaler", AntiAliasingMode::Upscaler, UpscalerProvider::DLSS, {}, true, true, false, true, 0},
        {"taa switch", AntiAliasingMode::Off, UpscalerProvider::NIS, {.taa = true}, true, true, true, true, 0},
        {"motion switch", AntiAliasingMode::Off, UpscalerProvider::NIS, {.motion = true}, false, true, false, true, 0},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Custom();
        settings.AA.Mode = c.mode;
        settings.AA.Upscaler.Provider = c.provider;
        const FrameFeatures f = ResolveFrameFeatures(settings, c.switches, {});
        EXPECT_EQ(f.temporalAa, c.temporalAa) << c.name;
        EXPECT_EQ(f.upscaleOrMotionComposite, c.composite) << c.name;
        EXPECT_EQ(f.taaOrSmaa, c.taaOrSmaa) << c.name;
        EXPECT_EQ(f.temporalHistory, c.temporalHistory) << c.name;
        // No effect is enabled in these rows, so the request for temporal attachments must match
        // the history flag exactly.
        EXPECT_EQ(f.requests.temporal_reconstruction, c.temporalHistory) << c.name;
        EXPECT_EQ(f.fxaa, c.fxaa) << c.name;
    }
}

TEST(FrameFeatures, SwitchesCountOnlyForExactlyOne) {
    struct Case {
        const char* value;
        bool on;
    };
    // The whole string has to be "1". "11" and "1 " would pass a test of the first character, and
    // "1 " would also pass a conversion to a number.
    const Case cases[] = {{"1", true}, {nullptr, false}, {"", false}, {"0", false},
                          {"11", false}, {"1 ", false}, {"true", false}};
    for (const Case& c : cases) {
        // Built anew in each pass and undone at its end, so no value carries over to the next row.
        const ScopedEnv taa("TAVRO_GRAPHICS_TAA", c.value);
        const ScopedEnv motion("TAVRO_GRAPHICS_MOTION", c.value);
        const FrameFeatureSwitches switches = ReadFrameFeatureSwitches();
        EXPECT_EQ(switches.taa, c.on) << (c.value ? c.value : "unset");
        EXPECT_EQ(switches.motion, c.on) << (c.value ? c.value : "unset");
    }
}

TEST(FrameFeatures, JitterPhaseCountComesFromATemporalUpscaler) {
    for (const UpscalerProvider provider :
         {UpscalerProvider::NIS, UpscalerProvider::FSR, UpscalerProvider::XeSS, UpscalerProvider::DLSS}) {
        for (const UpscalerQuality quality : {UpscalerQuality::Quality, UpscalerQuality::UltraPerformance}) {
            GraphicsSettings settings = Custom();
            settings.AA.Mode = AntiAliasingMode::Upscaler;
            settings.AA.Upscaler.Provider = provider;
            settings.AA.Upscaler.Quality = quality;
            // The contract is asked for at size 1 x 1, so the phase count has to come from the
            // provider and quality. A spatial provider falls back to 8.
            const std::uint32_t expected =
                IsTemporalUpscaler(provider) ? ResolveUpscalerContract(provider, quality, 1, 1).jitterPhaseCount : 8u;
            EXPECT_EQ(ResolveFrameFeatures(settings, {}, {}).jitterPhaseCount, expected)
                << "provider " << int(provider) << " quality " << int(quality);
            // The provider and quality are left set on purpose: outside upscaler mode they must
            // not affect the count.
            settings.AA.Mode = AntiAliasingMode::TAA;
            EXPECT_EQ(ResolveFrameFeatures(settings, {}, {}).jitterPhaseCount, 8u);
        }
    }
}

TEST(FrameFeatures, AttachmentRequests) {
    struct Case {
        const char* name;
        std::function<void(GraphicsSettings&)> change;
        Requests expected;
    };
    // Expected values name just the requests that are on; the rest stay false. The whole structure
    // is compared, so an extra request fails a row just as a missing one does.
    const std::vector<Case> cases = {
        {"nothing", [](GraphicsSettings&) {}, {}},
        {"directional shadows",
         [](GraphicsSettings& s) { s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps; },
         {.directional_shadows = true}},
        {"contact shadows need directional shadows",
         [](GraphicsSettings& s) { s.Effects.DirectionalShadows.ContactShadows.Enabled = true; },
         {}},
        {"contact shadows",
         [](GraphicsSettings& s) {
             // Both settings are needed. The row before enables contact shadows alone and gets no
             // request at all.
             s.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
             s.Effects.DirectionalShadows.ContactShadows.Enabled = true;
         },
         {.directional_shadows = true, .contact_shadows = true}},
        {"gtao", [](GraphicsSettings& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; },
         {.ambient_occlusion = true}},
        {"toon without outline", [](GraphicsSettings& s) { s.Effects.Toon.Mode = ToonMode::PicaMaterial; }, {}},
        {"outline without toon", [](GraphicsSettings& s) { s.Effects.Toon.OutlineEnabled = true; }, {}},
        {"toon outline",
         [](GraphicsSettings& s) {
             // The mode and the outline switch each give nothing alone, as the two rows above
             // show; together they ask for the outline.
             s.Effects.Toon.Mode = ToonMode::PostProcessPreview;
             s.Effects.Toon.OutlineEnabled = true;
         },
         {.toon_outline = true}},
        {"reflections", [](GraphicsSettings& s) { s.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR; },
         {.reflections = true}},
        {"grass", [](GraphicsSettings& s) { s.Grass.Quality = GrassQuality::Low; }, {.interactive_grass = true}},
        {"point shadows", [](GraphicsSettings& s) { s.Effects.PointShadows.Mode = PointShadowMode::CubeMaps; },
         {.point_shadows = true}},
        {"distance-field gi",
         [](GraphicsSettings& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI; },
         {.temporal_reconstruction = true, .global_illumination = true}},
        {"screen-space gi",
         [](GraphicsSettings& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI; },
         {.temporal_reconstruction = true,
          .global_illumination = true,
          .geometry_guide = true,
          .screen_space_global_illumination = true}},
        {"mxao on depth normals",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = MxaoNormalSource::Depth;
         },
         {.ambient_occlusion = true}},
        {"mxao on geometry normals",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
             // The normal source decides whether the geometry guide is needed: with Depth, in the
             // row above, the same mode does without it.
             s.Effects.AO.Mxao.Normals = MxaoNormalSource::Geometry;
         },
         {.ambient_occlusion = true, .geometry_guide = true}},
        {"mxao normal view",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = MxaoNormalSource::Renderer;
             s.Effects.AO.MxaoDebugView = 12;
         },
         {.ambient_occlusion = true, .geometry_guide = true}},
        {"normal view without mxao",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
             // A debug view left set while another ambient occlusion mode is active must not ask
             // for the guide.
             s.Effects.AO.MxaoDebugView = 11;
         },
         {.ambient_occlusion = true}},
        {"temporal mxao",
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
             s.Effects.AO.Mxao.Normals = MxaoNormalSource::Depth;
             // Temporal MXAO needs history even though no anti-aliasing mode asks for it. Normals
             // from depth keep the geometry guide out of this row.
             s.Effects.AO.Mxao.Temporal = true;
         },
         {.ambient_occlusion = true, .temporal_reconstruction = true}},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = Custom();
        c.change(settings);
        EXPECT_EQ(ResolveFrameFeatures(settings, {}, {}).requests, c.expected) << c.name;
    }

    // Native fidelity does not filter the requests: a configuration that asks for effects under it is an error
    // the frame start reports.
    GraphicsSettings authentic;
    authentic.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    authentic.Grass.Quality = GrassQuality::High;
    EXPECT_EQ(ResolveFrameFeatures(authentic, {}, {}).requests,
              (Requests{.ambient_occlusion = true, .interactive_grass = true}));
}

// The name carries the hash in decimal, so 0xCD gives "tex_205"; the other fields are the same for
// each selector.
GrassTextureSelector Selector(std::uint64_t hash) {
    return {.AssetName = "tex_" + std::to_string(hash),
            .Rgba8Hash = hash,
            .Width = 64,
            .Height = 32,
            .MapperSlotMask = 2};
}

TEST(GrassSmokeRules, FilterAndNumbering) {
    // The middle hash ends in the digits CD, so a filter for 0xCD that compared only the low
    // digits would wrongly keep two rules.
    const std::vector<GrassTextureSelector> selectors = {Selector(0xAB), Selector(0x1234ABCD), Selector(0xCD)};
    struct Case {
        const char* filter;
        std::vector<std::uint64_t> hashes;
    };
    // A filter is a hexadecimal hash in either letter case, with or without 0x, and leading zeros
    // are allowed. Text that is not wholly hexadecimal, as well as an empty or zero value, filters
    // nothing: "12g4" is not read as 0x12. A valid hash that matches no selector, like "ef", gives
    // an empty list.
    const std::vector<Case> cases = {
        {nullptr, {0xAB, 0x1234ABCD, 0xCD}}, {"xyz", {0xAB, 0x1234ABCD, 0xCD}}, {"0", {0xAB, 0x1234ABCD, 0xCD}},
        {"", {0xAB, 0x1234ABCD, 0xCD}},      {"12g4", {0xAB, 0x1234ABCD, 0xCD}}, {"1234abcd", {0x1234ABCD}},
        {"0x1234ABCD", {0x1234ABCD}},        {"00000000000000cd", {0xCD}},     {"ef", {}},
    };
    for (const Case& c : cases) {
        const std::vector<GrassPlacementRule> rules = BuildGrassSmokeRules(selectors, c.filter);
        // Must stop the test on a mismatch, since the loop below indexes the expected hashes by
        // the rule count.
        ASSERT_EQ(rules.size(), c.hashes.size()) << (c.filter ? c.filter : "unset");
        for (std::size_t i = 0; i < rules.size(); ++i) {
            // Numbers start at 1 and follow the kept rules, not the input: with the filter
            // "1234abcd" the second selector becomes rule 1.
            EXPECT_EQ(rules[i].RuleId, i + 1);
            EXPECT_EQ(rules[i].Target.Rgba8Hash, c.hashes[i]);
        }
    }

    // Using at() makes an empty result throw instead of reading past the end. The rule is copied
    // out, so it outlives the temporary vector.
    const GrassPlacementRule rule = BuildGrassSmokeRules({Selector(0xCD)}, nullptr).at(0);
    EXPECT_EQ(rule.Target.AssetName, "tex_205");
    EXPECT_EQ(rule.Target.Width, 64u);
    EXPECT_EQ(rule.Target.Height, 32u);
    EXPECT_EQ(rule.Target.MapperSlotMask, 2u);
    EXPECT_EQ(rule.Channel, GrassSampleChannel::Luminance);
    EXPECT_EQ(rule.Wrap, GrassWrapOverride::Material);
    EXPECT_FALSE(rule.Invert);
    EXPECT_EQ(rule.InputBlack, 0.0f);  // not the source default of 0.35
    EXPECT_EQ(rule.InputWhite, 1.0f);
    EXPECT_EQ(rule.MaximumSlopeDegrees, 48.0f);
    EXPECT_EQ(rule.NormalOffset, 0.5f);
    EXPECT_TRUE(rule.ActiveRects.empty());
}

TEST(GrassSmokeRules, StopAtTheRuleLimit) {
    std::vector<GrassTextureSelector> selectors;
    // Counting from 1 makes each hash equal to the number its rule should get.
    for (std::uint64_t i = 1; i <= 200; ++i) {
        selectors.push_back(Selector(i));
    }
    // "zz" is not hexadecimal, so all 200 selectors pass the filter and only the limit shortens
    // the list.
    const std::vector<GrassPlacementRule> rules = BuildGrassSmokeRules(selectors, "zz");
    ASSERT_EQ(rules.size(), kMaximumGrassSmokeRules);
    EXPECT_EQ(rules.back().RuleId, 128u);
    // The limit keeps the first 128 selectors in order and drops 129 to 200.
    EXPECT_EQ(rules.back().Target.Rgba8Hash, 128u);
}

}  // namespace
