/*
 * Puts graphics settings out of range, runs them through GraphicsSettingsService::Validate and
 * compares what comes back with exact expected values. Tables of RangeCase go to RunRangeCases,
 * which builds fresh settings for each entry, so the cases share no state and their order does not
 * matter. The tables hold corrections that must raise no issue; the last test covers one that must
 * raise exactly one. A changed bound or replacement value in validation therefore has to be
 * matched here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_service.h"

namespace Fast::Tavro {
namespace {

// NaN compares false with every bound, so it needs handling of its own; the cases below show which
// fields replace it and which let it pass.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A setting put out of range and what validation makes of it, silently.
struct RangeCase {
    // Shown in the trace of a failed check, which otherwise could not tell the entries of a table
    // apart.
    std::string name;
    // Receives default settings and changes just the fields under test; expect then sees the
    // validated result, not this input.
    std::function<void(GraphicsSettings&)> set;
    std::function<void(const GraphicsSettings&)> expect;
};

// Builds, changes, validates and checks one case at a time. The checks are non-fatal, so a failing
// case does not keep the later ones from running.
void RunRangeCases(const std::vector<RangeCase>& cases) {
    for (const RangeCase& range : cases) {
        SCOPED_TRACE(range.name);
        GraphicsSettings settings;
        // Assigned before the case's own changes, so a case that needs another preset can still
        // set one.
        settings.Preset = GraphicsPreset::Custom;
        range.set(settings);
        // All capabilities are passed as available, so that a missing one cannot be the cause of a
        // changed field or an issue.
        const GraphicsSettingsValidation result = GraphicsSettingsService::Validate(
            std::move(settings), GraphicsCapabilities::AllAvailable());
        // The streamed message is evaluated only when the check fails, that is when Issues has an
        // entry, so front() is not called on an empty list.
        EXPECT_TRUE(result.Issues.empty()) << result.Issues.front().Message;
        range.expect(result.Settings);
    }
}

TEST(GraphicsSettingsRanges, TopLevelAndShadowFields) {
    RunRangeCases({
        {"output 100 x 100 at 10 Hz",
         [](GraphicsSettings& s) { s.Output = {100, 100, 10}; },
         [](const GraphicsSettings& s) {
             // Each member is raised to its own minimum: 100 x 100 becomes 320 x 240, so the
             // aspect ratio of the input is not kept.
             EXPECT_EQ(s.Output.Width, 320u);
             EXPECT_EQ(s.Output.Height, 240u);
             EXPECT_EQ(s.Output.RefreshRate, 30u);
         }},
        {"output has no upper bound but the refresh rate has",
         [](GraphicsSettings& s) { s.Output = {100000, 70000, 5000}; },
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Output.Width, 100000u);
             EXPECT_EQ(s.Output.Height, 70000u);
             EXPECT_EQ(s.Output.RefreshRate, 1000u);
         }},
        {"render scale infinity", [](GraphicsSettings& s) { s.RenderScale = kInfinity; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.RenderScale, 1.0f); }},
        {"render scale NaN", [](GraphicsSettings& s) { s.RenderScale = kNaN; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.RenderScale, 1.0f); }},
        {"render scale 0.1", [](GraphicsSettings& s) { s.RenderScale = 0.1f; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.RenderScale, 0.333333343f); }},
        {"render scale 3", [](GraphicsSettings& s) { s.RenderScale = 3.0f; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.RenderScale, 2.0f); }},
        {"camera, TAA, upscaler",
         [](GraphicsSettings& s) {
             s.Camera.FovMultiplier = 0.5f;
             s.AA.TAA = {1.0f, -1.0f, 2.0f};
             s.AA.Upscaler.Sharpness = 1.5f;
             s.AA.Upscaler.DlssModel = static_cast<DlssModel>(3);
         },
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Camera.FovMultiplier, 1.0f);
             // The upper bound of the history weight lies below 1: an input of 1.0 comes back as
             // 0.98.
             EXPECT_EQ(s.AA.TAA.HistoryWeight, 0.98f);
             EXPECT_EQ(s.AA.TAA.ClampExpansion, 0.0f);
             EXPECT_EQ(s.AA.TAA.Sharpness, 1.0f);
             EXPECT_EQ(s.AA.Upscaler.Sharpness, 1.0f);
             // A number cast to the enum that validation does not accept goes to Default; it is
             // not moved to a neighbouring value as a number would be.
             EXPECT_EQ(s.AA.Upscaler.DlssModel, DlssModel::Default);
         }},
        {"a plain clamp lets NaN through", [](GraphicsSettings& s) { s.Camera.FovMultiplier = kNaN; },
         [](const GraphicsSettings& s) { EXPECT_TRUE(std::isnan(s.Camera.FovMultiplier)); }},
        {"directional shadows",
         [](GraphicsSettings& s) {
             DirectionalShadowSettings& d = s.Effects.DirectionalShadows;
             d.Resolution = 3000;
             // Non-finite input gets a replacement of its own instead of a bound. Infinity in
             // DepthBiasConstant becomes 1.25 and NaN in Strength becomes 0.8, while the finite 20
             // in NormalBias is cut to its limit of 10.
             d.MaximumDistance = kNaN;
             d.DepthBiasConstant = kInfinity;
             d.DepthBiasSlope = -1.0f;
             d.Strength = kNaN;
             d.NormalBias = 20.0f;
             d.PcfRadius = 9;
             d.ContactShadows.Length = 5;
             d.ContactShadows.SurfaceThickness = 0.0f;
             d.ContactShadows.Opacity = kNaN;
             d.ContactShadows.Blur = 11.0f;
         },
         [](const GraphicsSettings& s) {
             const DirectionalShadowSettings& d = s.Effects.DirectionalShadows;
             // Resolution takes certain sizes, not a continuous range: 3000 lies between 2048 and
             // 4096 and is not kept, while the next case shows 4096 passing unchanged.
             EXPECT_EQ(d.Resolution, 2048u);
             EXPECT_EQ(d.MaximumDistance, 65536.0f);
             EXPECT_EQ(d.DepthBiasConstant, 1.25f);
             EXPECT_EQ(d.DepthBiasSlope, 0.0f);
             EXPECT_EQ(d.Strength, 0.8f);
             EXPECT_EQ(d.NormalBias, 10.0f);
             EXPECT_EQ(d.PcfRadius, 2);
             EXPECT_EQ(d.ContactShadows.Length, 2);
             EXPECT_EQ(d.ContactShadows.SurfaceThickness, 0.001f);
             EXPECT_EQ(d.ContactShadows.Opacity, 1.0f);
             EXPECT_EQ(d.ContactShadows.Blur, 10.0f);
         }},
        {"directional 4096 stays", [](GraphicsSettings& s) { s.Effects.DirectionalShadows.Resolution = 4096; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.DirectionalShadows.Resolution, 4096u); }},
        {"point shadows, low",
         [](GraphicsSettings& s) { s.Effects.PointShadows = {PointShadowMode::Off, 128, 0, 0.1f, -1.0f}; },
         [](const GraphicsSettings& s) {
             // Strength may fall to zero, but the other three keep a positive minimum: 128 becomes
             // 512, no lights become 1 and a range of 0.1 becomes 0.25.
             const PointShadowSettings& p = s.Effects.PointShadows;
             EXPECT_EQ(p.Resolution, 512u);
             EXPECT_EQ(p.MaxLights, 1);
             EXPECT_EQ(p.Range, 0.25f);
             EXPECT_EQ(p.Strength, 0.0f);
         }},
        {"point shadows, high",
         [](GraphicsSettings& s) { s.Effects.PointShadows = {PointShadowMode::Off, 1024, 9, kNaN, kInfinity}; },
         [](const GraphicsSettings& s) {
             const PointShadowSettings& p = s.Effects.PointShadows;
             EXPECT_EQ(p.Resolution, 1024u);
             EXPECT_EQ(p.MaxLights, 8);
             // NaN and infinity both end at 1 here. For the range this is a replacement value, as
             // the minimum of 0.25 in the case above shows.
             EXPECT_EQ(p.Range, 1.0f);
             EXPECT_EQ(p.Strength, 1.0f);
         }},
    });
}

TEST(GraphicsSettingsRanges, AmbientOcclusionFields) {
    RunRangeCases({
        {"quality, blur passes, MXAO quality",
         [](GraphicsSettings& s) {
             s.Effects.AO.Quality = 5;
             s.Effects.AO.BlurPassCount = 20;
             s.Effects.AO.Mxao.Quality = 9;
             s.Effects.AO.Mxao.Filter = 3;
             s.Effects.AO.Mxao.ShadingRate = 7;
             s.Effects.AO.Mxao.Method = static_cast<MxaoMethod>(4);
             s.Effects.AO.Mxao.Normals = static_cast<MxaoNormalSource>(3);
             s.Effects.AO.MxaoDebugView = 13;
             s.Effects.AO.TextureRelief = static_cast<AmbientOcclusionRelief>(4);
         },
         [](const GraphicsSettings& s) {
             const AmbientOcclusionSettings& ao = s.Effects.AO;
             EXPECT_EQ(ao.Quality, 1);
             EXPECT_EQ(ao.BlurPassCount, 8u);
             EXPECT_EQ(ao.Mxao.Quality, 6);
             EXPECT_EQ(ao.Mxao.Filter, 2);
             EXPECT_EQ(ao.Mxao.ShadingRate, 2);
             // Unknown enum numbers fall back field by field: 4 gives VisibilityBitmask for the
             // method, 3 gives Geometry for the normals and 4 gives Off for the relief.
             EXPECT_EQ(ao.Mxao.Method, MxaoMethod::VisibilityBitmask);
             EXPECT_EQ(ao.Mxao.Normals, MxaoNormalSource::Geometry);
             // An unknown debug view is reset to 0 and not held at the highest view, unlike
             // ShadingRate above, where 7 becomes 2.
             EXPECT_EQ(ao.MxaoDebugView, 0);
             EXPECT_EQ(ao.TextureRelief, AmbientOcclusionRelief::Off);
         }},
        {"detail radius above the clamped radius",
         [](GraphicsSettings& s) {
             s.Effects.AO.Radius = 200.0f;
             s.Effects.AO.DetailRadius = 150.0f;
         },
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Effects.AO.Radius, 100.0f);
             // The order of the two corrections matters. Radius is cut from 200 to 100 first and
             // then limits the detail radius; measured against the raw 200, the 150 would have
             // passed.
             EXPECT_EQ(s.Effects.AO.DetailRadius, 100.0f);
         }},
        {"detail radius 0", [](GraphicsSettings& s) { s.Effects.AO.DetailRadius = 0.0f; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.AO.DetailRadius, 0.01f); }},
        {"detail radius NaN with a small radius",
         [](GraphicsSettings& s) {
             s.Effects.AO.Radius = 0.1f;
             // The value that replaces NaN is held to the radius as well, so the result is 0.1 and
             // the detail radius does not exceed the radius.
             s.Effects.AO.DetailRadius = kNaN;
         },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.AO.DetailRadius, 0.1f); }},
        {"fade end equal to its start",
         [](GraphicsSettings& s) {
             s.Effects.AO.FadeOutFrom = 80.0f;
             // An end that does not lie past its start is moved 0.01 beyond it, here from 80 to
             // 80.01, which keeps the fade from having zero length.
             s.Effects.AO.FadeOutTo = 80.0f;
         },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.AO.FadeOutTo, 80.0f + 0.01f); }},
        {"fade starting at the upper bound still ends after it",
         [](GraphicsSettings& s) {
             s.Effects.AO.FadeOutFrom = 200000.0f;
             s.Effects.AO.FadeOutTo = 300000.0f;
         },
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Effects.AO.FadeOutFrom, 100000.0f);
             // Only the order is checked. Floats near 100000 are about 0.0078 apart, so a step of
             // 0.01 cannot be held exactly there, though it still lands above the start.
             EXPECT_GT(s.Effects.AO.FadeOutTo, s.Effects.AO.FadeOutFrom);
         }},
        {"horizon threshold and MXAO distances",
         [](GraphicsSettings& s) {
             s.Effects.AO.HorizonAngleThreshold = kInfinity;
             s.Effects.AO.Mxao.ScreenRadius = kNaN;
             s.Effects.AO.Mxao.FadeDistance = 2.0f;
         },
         [](const GraphicsSettings& s) {
             // Infinity becomes 0.06 and a NaN screen radius 2.5, both replacements, while the
             // finite fade distance of 2 is cut to its upper bound of 1.
             EXPECT_EQ(s.Effects.AO.HorizonAngleThreshold, 0.06f);
             EXPECT_EQ(s.Effects.AO.Mxao.ScreenRadius, 2.5f);
             EXPECT_EQ(s.Effects.AO.Mxao.FadeDistance, 1.0f);
         }},
    });
}

TEST(GraphicsSettingsRanges, GlobalIlluminationFields) {
    // Sectors go to the nearest of 32, 64 and 128, and a tie goes down: 96 is halfway and gives
    // 64, 97 gives 128. The candidates 12, 18, 22 and 28 are each halfway between two accepted
    // counts and also take the lower, so 12 gives 8 and 28 gives 24.
    const auto snapped = [](std::uint16_t candidates, std::uint16_t sectors, std::uint16_t wantCandidates,
                            std::uint16_t wantSectors) {
        // The lambdas copy the arguments with [=] because the returned case is run after this
        // helper has returned; references to its parameters would dangle.
        return RangeCase{
            "radial candidates " + std::to_string(candidates) + ", sectors " + std::to_string(sectors),
            [=](GraphicsSettings& s) {
                s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = candidates;
                s.Effects.GlobalIllumination.ScreenSpace.Sectors = sectors;
            },
            [=](const GraphicsSettings& s) {
                EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates, wantCandidates);
                EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.Sectors, wantSectors);
            }};
    };
    // Zero is a valid setting apart from the positive range, which runs from 0.05 to 16. So 0
    // stays 0 and -3 becomes 0, but 0.01 is raised to 0.05. NaN also ends at 0.
    const auto clamp = [](float highlight, float want) {
        return RangeCase{"highlight clamp " + std::to_string(highlight),
                         [=](GraphicsSettings& s) {
                             s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = highlight;
                         },
                         [=](const GraphicsSettings& s) {
                             EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.HighlightClamp, want);
                         }};
    };
    RunRangeCases({
        snapped(12, 48, 8, 32),
        snapped(18, 96, 16, 64),
        snapped(22, 97, 20, 128),
        snapped(28, 0, 24, 32),
        snapped(200, 65535, 32, 128),
        clamp(-3.0f, 0.0f),
        clamp(0.01f, 0.05f),
        clamp(20.0f, 16.0f),
        clamp(0.0f, 0.0f),
        clamp(kNaN, 0.0f),
        {"sections, filter levels, work scale",
         [](GraphicsSettings& s) {
             s.Effects.GlobalIllumination.ScreenSpace.Sections = 9;
             s.Effects.GlobalIllumination.ScreenSpace.FilterLevels = 7;
             s.Effects.GlobalIllumination.ScreenSpace.WorkScale =
                 static_cast<GlobalIlluminationResolution>(2);
             s.Effects.GlobalIllumination.ScreenSpace.Radius = kNaN;
             s.Effects.GlobalIllumination.ScreenSpace.Thickness = 0.0f;
             s.Effects.GlobalIllumination.Resolution = static_cast<GlobalIlluminationResolution>(2);
         },
         [](const GraphicsSettings& s) {
             const GlobalIlluminationSettings& gi = s.Effects.GlobalIllumination;
             EXPECT_EQ(gi.ScreenSpace.Sections, 4);
             EXPECT_EQ(gi.ScreenSpace.FilterLevels, 4);
             // WorkScale and Resolution are of the same enum and get the same unknown number 2,
             // yet fall back differently: Quarter here, Half for Resolution below.
             EXPECT_EQ(gi.ScreenSpace.WorkScale, GlobalIlluminationResolution::Quarter);
             EXPECT_EQ(gi.ScreenSpace.Radius, 150.0f);
             EXPECT_EQ(gi.ScreenSpace.Thickness, 1.0f);
             EXPECT_EQ(gi.Resolution, GlobalIlluminationResolution::Half);
         }},
        {"no sections", [](GraphicsSettings& s) { s.Effects.GlobalIllumination.ScreenSpace.Sections = 0; },
         [](const GraphicsSettings& s) { EXPECT_EQ(s.Effects.GlobalIllumination.ScreenSpace.Sections, 1); }},
        {"intensities and gains",
         [](GraphicsSettings& s) {
             GlobalIlluminationSettings& gi = s.Effects.GlobalIllumination;
             gi.DiffuseIntensity = 9.0f;
             gi.SpecularIntensity = kNaN;
             gi.SceneLight = -1.0f;
             gi.KeyLight = kInfinity;
             gi.DynamicLights = 5.0f;
             gi.SkyLight = kNaN;
         },
         [](const GraphicsSettings& s) {
             const GlobalIlluminationSettings& gi = s.Effects.GlobalIllumination;
             EXPECT_EQ(gi.DiffuseIntensity, 8.0f);
             EXPECT_EQ(gi.SpecularIntensity, 1.0f);
             EXPECT_EQ(gi.SceneLight, 0.0f);
             // Infinity is replaced by 1 and not cut to an upper bound, whereas the finite 5 in
             // DynamicLights is cut to 4. SkyLight has a replacement of its own, 0.25.
             EXPECT_EQ(gi.KeyLight, 1.0f);
             EXPECT_EQ(gi.DynamicLights, 4.0f);
             EXPECT_EQ(gi.SkyLight, 0.25f);
         }},
    });
}

TEST(GraphicsSettingsRanges, ReflectionFieldsAndRules) {
    RunRangeCases({
        {"ray march, low",
         [](GraphicsSettings& s) {
             ReflectionSettings& r = s.Effects.Reflections;
             r.MaxSteps = 3;
             r.RoughnessBias = -1.0f;
             r.Strength = -1.0f;
             r.MaxDistance = 1.0f;
             r.Thickness = 0.0f;
             r.EdgeFade = 0.0f;
         },
         [](const GraphicsSettings& s) {
             const ReflectionSettings& r = s.Effects.Reflections;
             EXPECT_EQ(r.MaxSteps, 8);
             // The bias may be negative, down to -0.5. Distance, thickness and edge fade keep
             // minimums above zero, so an input of 0 does not survive in the last two.
             EXPECT_EQ(r.RoughnessBias, -0.5f);
             EXPECT_EQ(r.Strength, 0.0f);
             EXPECT_EQ(r.MaxDistance, 10.0f);
             EXPECT_EQ(r.Thickness, 0.1f);
             EXPECT_EQ(r.EdgeFade, 0.001f);
         }},
        {"ray march, high",
         [](GraphicsSettings& s) {
             ReflectionSettings& r = s.Effects.Reflections;
             r.MaxSteps = 100;
             r.DebugView = 9;
             r.MaxDistance = 1e9f;
         },
         [](const GraphicsSettings& s) {
             EXPECT_EQ(s.Effects.Reflections.MaxSteps, 64);
             // Held at the highest view, 4, whereas an unknown MXAO debug view goes back to 0.
             EXPECT_EQ(s.Effects.Reflections.DebugView, 4);
             EXPECT_EQ(s.Effects.Reflections.MaxDistance, 10000.0f);
         }},
        {"rule slot masks and parameters",
         [](GraphicsSettings& s) {
             std::vector<ReflectionMaterialRule>& rules = s.Effects.Reflections.Materials;
             rules.resize(4);
             for (std::uint32_t i = 0; i < 4; ++i) {
                 // Distinct identities keep the renumbering of duplicates, tested in the next
                 // case, out of this one.
                 rules[i].RuleId = i + 1;
             }
             rules[0].Target.MapperSlotMask = 8;
             rules[1].Target.MapperSlotMask = 12;
             rules[2].Profile = ReflectionMaterialProfile::Metal;
             rules[2].Reflectivity = kNaN;
             rules[2].Roughness = kInfinity;
             rules[3].Reflectivity = 2.0f;
             rules[3].Roughness = 0.0f;
         },
         [](const GraphicsSettings& s) {
             const std::vector<ReflectionMaterialRule>& rules = s.Effects.Reflections.Materials;
             // Only the low three bits count. 8 has none of them, and an empty mask becomes 7, all
             // three slots; 12 is 8 + 4, so the unknown bit is dropped and 4 remains.
             EXPECT_EQ(rules[0].Target.MapperSlotMask, 7);
             EXPECT_EQ(rules[1].Target.MapperSlotMask, 4);
             // Non-finite values in this Metal rule become 0.88 and 0.22. The finite values of the
             // next rule are clamped instead, 2 to 1 and 0 to 0.02.
             EXPECT_EQ(rules[2].Reflectivity, 0.88f);
             EXPECT_EQ(rules[2].Roughness, 0.22f);
             EXPECT_EQ(rules[3].Reflectivity, 1.0f);
             EXPECT_EQ(rules[3].Roughness, 0.02f);
         }},
        {"identities change without an issue",
         [](GraphicsSettings& s) {
             // The third rule keeps its default identity, so the case covers a duplicate and an
             // unset identity together.
             s.Effects.Reflections.Materials.resize(3);
             s.Effects.Reflections.Materials[0].RuleId = 5;
             s.Effects.Reflections.Materials[1].RuleId = 5;
         },
         [](const GraphicsSettings& s) {
             const std::vector<ReflectionMaterialRule>& rules = s.Effects.Reflections.Materials;
             // The first holder of 5 keeps it; the duplicate and the unset rule take the numbers
             // after it, 6 and 7, in list order.
             EXPECT_EQ(rules[0].RuleId, 5u);
             EXPECT_EQ(rules[1].RuleId, 6u);
             EXPECT_EQ(rules[2].RuleId, 7u);
         }},
    });
}

TEST(GraphicsSettingsRanges, ReflectionRulesPastTheLimitAreCutWithOneIssue) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.Reflections.Materials.resize(300);
    // Index 299 lies past the 256 rules that are kept. Were its 999 counted before the cut, new
    // identities could continue from 1000 and not start at 1.
    settings.Effects.Reflections.Materials[299].RuleId = 999;
    const GraphicsSettingsValidation result =
        GraphicsSettingsService::Validate(std::move(settings), GraphicsCapabilities{});
    // A fatal check, since the next lines index the list. Exactly one issue also means that the
    // other settings, left at their defaults, raise none with these capabilities.
    ASSERT_EQ(result.Issues.size(), 1u);
    EXPECT_EQ(result.Issues[0].Path, "Graphics.Effects.Reflections.Materials");
    EXPECT_EQ(result.Issues[0].Message, "reflection material rules truncated to 256 entries");
    const std::vector<ReflectionMaterialRule>& rules = result.Settings.Effects.Reflections.Materials;
    ASSERT_EQ(rules.size(), 256u);
    // The cut rule takes no part in the identities.
    EXPECT_EQ(rules.front().RuleId, 1u);
    // Together with the first identity this shows that the rules left at their default identity
    // are numbered from 1 in list order.
    EXPECT_EQ(rules.back().RuleId, 256u);
}

}  // namespace
}  // namespace Fast::Tavro
