/*
 * Pins the defaults of the graphics settings field by field. DefaultRows creates
 * default-constructed objects and turns each checked field into a row that holds a path, the
 * actual number and the expected one; one test then compares the rows, and another looks at a
 * fresh load result. Enums, booleans, integers and floats pass through AsNumber, so one row type
 * and one comparison serve them. A field takes part only through its row, so a new setting needs a
 * row here, and a changed default needs its number changed here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"

namespace Fast::Tavro {
namespace {

// One default: the field's value and the value typed from its section, both converted exactly.
struct DefaultRow {
    // Printed when a row fails, and the only hint at which field is meant, since the values are
    // bare numbers by then.
    std::string path;
    // A double holds every float and every integer up to 2^53 exactly, so the values typed in the
    // rows are compared without rounding.
    double actual;
    double expected;
};

template <class T>
double AsNumber(T value) {
    // The choice must be made at compile time: std::underlying_type_t is defined only for enums,
    // and the branch that is not taken is dropped from the instantiation. A bool goes through the
    // second branch, true becoming 1.
    if constexpr (std::is_enum_v<T>) {
        return static_cast<double>(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<double>(value);
    }
}

// The expected value takes the field's own type, so 0.9 is compared as the float 0.9f.
template <class T>
DefaultRow Row(std::string path, T actual, std::type_identity_t<T> expected) {
    // std::type_identity_t keeps expected out of template deduction, so T follows the field alone
    // and the literal is converted to it. For an enum field this also means that a value of
    // another enum does not compile.
    return {std::move(path), AsNumber(actual), AsNumber(expected)};
}

// Called for Grass and for GrassSavedPreset, so both must have the same defaults; the prefix tells
// them apart in a failure.
void AddGrassRows(std::vector<DefaultRow>& rows, const std::string& prefix,
                  const InteractiveGrassSettings& g) {
    // Both values are taken as auto by value, so decltype(actual) is the plain field type without
    // const or reference, and Row is given it explicitly. A literal such as 0u for a size is then
    // converted to the size's type.
    const auto row = [&](const char* path, auto actual, auto expected) {
        rows.push_back(Row<decltype(actual)>(prefix + "." + path, actual, expected));
    };
    row("Quality", g.Quality, GrassQuality::Off);
    row("Budget.MaxInstancesPerRoom", g.Budget.MaxInstancesPerRoom, 0u);
    row("Budget.DrawDistance", g.Budget.DrawDistance, 0.0f);
    const GrassPerformanceSettings& p = g.Performance;
    row("Performance.LodReferenceDistance", p.LodReferenceDistance, 0.0f);
    row("Performance.FrustumCulling", p.FrustumCulling, true);
    row("Performance.CullingClusterSize", p.CullingClusterSize, 300.0f);
    row("Performance.LodStartFraction", p.LodStartFraction, 0.45f);
    row("Performance.LodEndFraction", p.LodEndFraction, 0.8f);
    row("Performance.SegmentLodStartDistance", p.SegmentLodStartDistance, 200.0f);
    row("Performance.SegmentLodEndDistance", p.SegmentLodEndDistance, 800.0f);
    row("Performance.FarDensity", p.FarDensity, 0.3f);
    row("Performance.FarBladeSegments", p.FarBladeSegments, std::uint8_t{1});
    row("Performance.FarTuftsEnabled", p.FarTuftsEnabled, true);
    row("Performance.MidrangeClustersEnabled", p.MidrangeClustersEnabled, false);
    row("Performance.MidrangeAdaptiveEnabled", p.MidrangeAdaptiveEnabled, false);
    // Capacity and cell extent have nonzero values although both midrange switches above are off.
    // Such fields need their rows as well, because a wrong value could stay unnoticed until a
    // switch is turned on.
    row("Performance.MidrangeAdaptiveCapacity", p.MidrangeAdaptiveCapacity, 128u);
    row("Performance.MidrangeClusterCellExtent", p.MidrangeClusterCellExtent, 22.0f);
    row("Performance.MidrangeFarBladeFraction", p.MidrangeFarBladeFraction, 0.25f);
    row("Performance.FarTuftBladeCount", p.FarTuftBladeCount, std::uint8_t{5});
    row("Performance.DrawFadeFraction", p.DrawFadeFraction, 0.15f);
    row("Performance.DensityFadeFraction", p.DensityFadeFraction, 0.1f);
    row("Performance.TuftTransitionFraction", p.TuftTransitionFraction, 0.2f);
    row("Performance.FarTuftDensity", p.FarTuftDensity, 1.0f);
    row("Performance.FarTuftSpread", p.FarTuftSpread, 1.0f);
    row("Performance.SegmentLodSoftness", p.SegmentLodSoftness, 0.5f);
    const GrassGenerationSettings& n = g.Generation;
    row("Generation.InstancesPerSquareMeter", n.InstancesPerSquareMeter, 8.0f);
    row("Generation.MinimumSpacing", n.MinimumSpacing, 8.0f);
    row("Generation.Seed", n.Seed, 1u);
    row("Generation.IndividualRandomness", n.IndividualRandomness, 1.0f);
    row("Generation.ClusterStrength", n.ClusterStrength, 0.0f);
    row("Generation.ClusterScale", n.ClusterScale, 300.0f);
    row("Generation.ClusterCoverage", n.ClusterCoverage, 0.65f);
    row("Generation.BladeHeightMin", n.BladeHeightMin, 18.0f);
    row("Generation.BladeHeightMax", n.BladeHeightMax, 42.0f);
    row("Generation.BladeWidthMin", n.BladeWidthMin, 1.8f);
    row("Generation.BladeWidthMax", n.BladeWidthMax, 4.5f);
    const GrassAppearanceSettings& a = g.Appearance;
    // One row per colour channel, since AsNumber takes a single value and a failure can then name
    // the channel.
    row("Appearance.RootColor[0]", a.RootColor[0], 0.055f);
    row("Appearance.RootColor[1]", a.RootColor[1], 0.19f);
    row("Appearance.RootColor[2]", a.RootColor[2], 0.035f);
    row("Appearance.TipColor[0]", a.TipColor[0], 0.34f);
    row("Appearance.TipColor[1]", a.TipColor[1], 0.72f);
    row("Appearance.TipColor[2]", a.TipColor[2], 0.12f);
    row("Appearance.TextureColorInfluence", a.TextureColorInfluence, 0.0f);
    row("Appearance.TextureRootBrightness", a.TextureRootBrightness, 0.65f);
    row("Appearance.TextureTipBrightness", a.TextureTipBrightness, 1.15f);
    row("Appearance.HeightScale", a.HeightScale, 1.0f);
    row("Appearance.BladeCurvature", a.BladeCurvature, 0.0f);
    row("Appearance.BladeDroop", a.BladeDroop, 0.0f);
    row("Appearance.ShapeVariation", a.ShapeVariation, 0.0f);
    row("Appearance.BladeTwistDegrees", a.BladeTwistDegrees, 0.0f);
    row("Appearance.BladeSegments", a.BladeSegments, std::uint8_t{2});
    row("Appearance.ReceiveLighting", a.ReceiveLighting, true);
    row("Appearance.ReceiveFog", a.ReceiveFog, true);
    row("Appearance.ToonRimEnabled", a.ToonRimEnabled, true);
    row("Appearance.ToonRimFadeStart", a.ToonRimFadeStart, 200.0f);
    row("Appearance.ToonRimFadeEnd", a.ToonRimFadeEnd, 800.0f);
    const GrassWindSettings& w = g.Wind;
    row("Wind.DirectionDegrees", w.DirectionDegrees, 0.0f);
    // Strength and Speed start at zero, but the gust and turbulence values below do not; do not
    // take the whole section for zeroed.
    row("Wind.Strength", w.Strength, 0.0f);
    row("Wind.Speed", w.Speed, 0.0f);
    row("Wind.SpatialScale", w.SpatialScale, 1.0f);
    row("Wind.GustStrength", w.GustStrength, 0.35f);
    row("Wind.GustFrequency", w.GustFrequency, 0.35f);
    row("Wind.Turbulence", w.Turbulence, 0.25f);
    row("Wind.Randomness", w.Randomness, 1.0f);
    const GrassInteractionSettings& j = g.JorvInteraction;
    row("JorvInteraction.CollisionPush", j.CollisionPush, 1.0f);
    row("JorvInteraction.VelocityResponse", j.VelocityResponse, 0.65f);
    row("JorvInteraction.ColliderRadiusMultiplier", j.ColliderRadiusMultiplier, 1.0f);
    row("JorvInteraction.ColliderHeightMultiplier", j.ColliderHeightMultiplier, 1.0f);
    row("JorvInteraction.RecoverySeconds", j.RecoverySeconds, 1.0f);
    row("JorvInteraction.Damping", j.Damping, 1.0f);
    row("JorvInteraction.MaximumBend", j.MaximumBend, 0.85f);
    row("JorvInteraction.FieldRadius", j.FieldRadius, 600.0f);
    row("JorvInteraction.FieldResolution", j.FieldResolution, std::uint16_t{128});
    row("JorvInteraction.VerticalMargin", j.VerticalMargin, 12.0f);
    // Lists are reduced to their length, as a vector has no single number. Zero entries mean that
    // the rule defaults cannot be read from here; DefaultRows builds rules of its own for them.
    row("Sources.size", g.Sources.size(), 0u);
    row("Masks.size", g.Masks.size(), 0u);
}

// The fields of a rule; source rules and the rule inside a mask differ in channel and input black.
void AddRuleRows(std::vector<DefaultRow>& rows, const std::string& prefix,
                 const GrassPlacementRule& r, GrassSampleChannel channel, float inputBlack) {
    // The same helper serves a bare placement rule and the rule held by a mask. What differs comes
    // in through the last two parameters: Luminance with 0.35 for the first, Alpha with 0 for the
    // second.
    const auto row = [&](const char* path, auto actual, auto expected) {
        rows.push_back(Row<decltype(actual)>(prefix + "." + path, actual, expected));
    };
    row("RuleId", r.RuleId, 0u);
    row("Target.AssetName.size", r.Target.AssetName.size(), 0u);
    row("Target.Rgba8Hash", r.Target.Rgba8Hash, 0u);
    row("Target.Width", r.Target.Width, std::uint16_t{0});
    row("Target.Height", r.Target.Height, std::uint16_t{0});
    // The one target field that does not start at zero or empty.
    row("Target.MapperSlotMask", r.Target.MapperSlotMask, std::uint8_t{7});
    row("Channel", r.Channel, channel);
    row("Wrap", r.Wrap, GrassWrapOverride::Material);
    row("Invert", r.Invert, false);
    row("InputBlack", r.InputBlack, inputBlack);
    row("InputWhite", r.InputWhite, 1.0f);
    row("ResponseExponent", r.ResponseExponent, 1.0f);
    row("OutputBlack", r.OutputBlack, 0.0f);
    row("OutputWhite", r.OutputWhite, 1.0f);
    row("MaximumSlopeDegrees", r.MaximumSlopeDegrees, 48.0f);
    row("NormalOffset", r.NormalOffset, 0.5f);
    row("ActiveRects.size", r.ActiveRects.size(), 0u);
    row("SampleScale", r.SampleScale, 1.0f);
    row("SampleOffset", r.SampleOffset, 0.0f);
    row("InheritedRuleId", r.InheritedRuleId, 0u);
}

std::vector<DefaultRow> DefaultRows() {
    const GraphicsSettings s;
    std::vector<DefaultRow> rows;
    // No prefix here: paths are written out in full and passed as literals. Paths that are put
    // together at run time, as in the Toon loops, bypass this helper because it takes a const
    // char*.
    const auto row = [&](const char* path, auto actual, auto expected) {
        rows.push_back(Row<decltype(actual)>(path, actual, expected));
    };

    row("Preset", s.Preset, GraphicsPreset::Authentic);
    row("Window.Mode", s.Window.Mode, GraphicsWindowMode::Windowed);
    row("Window.Display", s.Window.Display, 0u);
    row("Output.Width", s.Output.Width, 1280u);
    row("Output.Height", s.Output.Height, 720u);
    row("Output.RefreshRate", s.Output.RefreshRate, 60u);
    row("RenderScale", s.RenderScale, 1.0f);
    row("AA.Mode", s.AA.Mode, AntiAliasingMode::Off);
    row("AA.MsaaSamples", s.AA.MsaaSamples, std::uint8_t{1});
    row("AA.TAA.HistoryWeight", s.AA.TAA.HistoryWeight, 0.9f);
    row("AA.TAA.ClampExpansion", s.AA.TAA.ClampExpansion, 0.05f);
    row("AA.TAA.Sharpness", s.AA.TAA.Sharpness, 0.1f);
    row("AA.Upscaler.Provider", s.AA.Upscaler.Provider, UpscalerProvider::NIS);
    row("AA.Upscaler.Quality", s.AA.Upscaler.Quality, UpscalerQuality::Quality);
    row("AA.Upscaler.Sharpness", s.AA.Upscaler.Sharpness, 0.35f);
    row("AA.Upscaler.DlssModel", s.AA.Upscaler.DlssModel, DlssModel::Default);
    row("FrameRate.Mode", s.FrameRate.Mode, FrameRateMode::Original30);
    // True by default, which is also what validation goes back to when an uncapped rate without
    // VSync is not available.
    row("Presentation.VSync", s.Presentation.VSync, true);
    row("Camera.FovMultiplier", s.Camera.FovMultiplier, 1.0f);
    row("Camera.ExtendedDrawDistance", s.Camera.ExtendedDrawDistance, false);

    const RaziziTexturePackSettings& razizi = s.TexturePacks.Razizi;
    row("TexturePacks.Razizi.AdaptiveTextureMemory", razizi.AdaptiveTextureMemory, true);
    row("TexturePacks.Razizi.DumpTextures", razizi.DumpTextures, false);
    row("TexturePacks.Razizi.LoadCustomTextures", razizi.LoadCustomTextures, false);
    row("TexturePacks.Razizi.LoadDirectory.size", razizi.LoadDirectory.size(), 0u);
    row("TexturePacks.Razizi.DumpDirectory.size", razizi.DumpDirectory.size(), 0u);

    const EffectsSettings& e = s.Effects;
    row("Effects.SurfaceLighting", e.SurfaceLighting, SurfaceLightingMode::Native);
    const DirectionalShadowSettings& d = e.DirectionalShadows;
    row("Effects.DirectionalShadows.Mode", d.Mode, DirectionalShadowMode::Off);
    row("Effects.DirectionalShadows.Resolution", d.Resolution, 2048u);
    row("Effects.DirectionalShadows.MaximumDistance", d.MaximumDistance, 65536.0f);
    row("Effects.DirectionalShadows.DepthBiasConstant", d.DepthBiasConstant, 1.25f);
    row("Effects.DirectionalShadows.DepthBiasSlope", d.DepthBiasSlope, 1.75f);
    row("Effects.DirectionalShadows.Strength", d.Strength, 0.8f);
    row("Effects.DirectionalShadows.PcfRadius", d.PcfRadius, std::uint8_t{1});
    row("Effects.DirectionalShadows.NormalBias", d.NormalBias, 1.0f);
    const ContactShadowSettings& c = d.ContactShadows;
    row("Effects.DirectionalShadows.ContactShadows.Enabled", c.Enabled, false);
    row("Effects.DirectionalShadows.ContactShadows.Length", c.Length, std::uint8_t{1});
    row("Effects.DirectionalShadows.ContactShadows.SurfaceThickness", c.SurfaceThickness, 0.01f);
    row("Effects.DirectionalShadows.ContactShadows.Opacity", c.Opacity, 1.0f);
    row("Effects.DirectionalShadows.ContactShadows.Blur", c.Blur, 1.0f);
    row("Effects.DirectionalShadows.ContactShadows.HalfResolution", c.HalfResolution, true);
    const PointShadowSettings& ps = e.PointShadows;
    row("Effects.PointShadows.Mode", ps.Mode, PointShadowMode::Off);
    row("Effects.PointShadows.Resolution", ps.Resolution, 512u);
    row("Effects.PointShadows.MaxLights", ps.MaxLights, std::uint8_t{4});
    row("Effects.PointShadows.Range", ps.Range, 1.0f);
    row("Effects.PointShadows.Strength", ps.Strength, 1.0f);

    const GlobalIlluminationSettings& gi = e.GlobalIllumination;
    row("Effects.GlobalIllumination.Mode", gi.Mode, GlobalIlluminationMode::Off);
    row("Effects.GlobalIllumination.Resolution", gi.Resolution, GlobalIlluminationResolution::Half);
    row("Effects.GlobalIllumination.DiffuseIntensity", gi.DiffuseIntensity, 1.0f);
    row("Effects.GlobalIllumination.SceneLight", gi.SceneLight, 1.0f);
    row("Effects.GlobalIllumination.KeyLight", gi.KeyLight, 1.0f);
    row("Effects.GlobalIllumination.DynamicLights", gi.DynamicLights, 1.0f);
    row("Effects.GlobalIllumination.SkyLight", gi.SkyLight, 0.25f);
    row("Effects.GlobalIllumination.Specular", gi.Specular, false);
    row("Effects.GlobalIllumination.SpecularIntensity", gi.SpecularIntensity, 1.0f);
    const GlobalIlluminationScreenSpaceSettings& ss = gi.ScreenSpace;
    row("Effects.GlobalIllumination.ScreenSpace.Sections", ss.Sections, std::uint8_t{1});
    row("Effects.GlobalIllumination.ScreenSpace.RadialCandidates", ss.RadialCandidates,
        std::uint16_t{20});
    row("Effects.GlobalIllumination.ScreenSpace.Sectors", ss.Sectors, std::uint16_t{64});
    row("Effects.GlobalIllumination.ScreenSpace.Radius", ss.Radius, 150.0f);
    row("Effects.GlobalIllumination.ScreenSpace.Thickness", ss.Thickness, 30.0f);
    row("Effects.GlobalIllumination.ScreenSpace.Temporal", ss.Temporal, true);
    row("Effects.GlobalIllumination.ScreenSpace.FilterLevels", ss.FilterLevels, std::uint8_t{2});
    row("Effects.GlobalIllumination.ScreenSpace.Validation", ss.Validation, false);
    // The same enum as the Resolution above, with a different default: Quarter here, Half there.
    // The two are independent fields, so a change to one must not be copied to the other.
    row("Effects.GlobalIllumination.ScreenSpace.WorkScale", ss.WorkScale,
        GlobalIlluminationResolution::Quarter);
    row("Effects.GlobalIllumination.ScreenSpace.HighlightClamp", ss.HighlightClamp, 0.0f);

    const AmbientOcclusionSettings& ao = e.AO;
    row("Effects.AO.Mode", ao.Mode, AmbientOcclusionMode::Off);
    row("Effects.AO.Quality", ao.Quality, std::uint8_t{0});
    row("Effects.AO.Radius", ao.Radius, 1.0f);
    row("Effects.AO.DetailRadius", ao.DetailRadius, 0.25f);
    row("Effects.AO.Strength", ao.Strength, 1.0f);
    row("Effects.AO.ShadowPower", ao.ShadowPower, 1.5f);
    row("Effects.AO.ShadowClamp", ao.ShadowClamp, 0.98f);
    row("Effects.AO.HorizonAngleThreshold", ao.HorizonAngleThreshold, 0.06f);
    row("Effects.AO.BlurPassCount", ao.BlurPassCount, 2u);
    row("Effects.AO.FadeOutFrom", ao.FadeOutFrom, 50.0f);
    row("Effects.AO.FadeOutTo", ao.FadeOutTo, 300.0f);
    row("Effects.AO.Sharpness", ao.Sharpness, 0.98f);
    row("Effects.AO.DetailStrength", ao.DetailStrength, 0.5f);
    row("Effects.AO.Mxao.Method", ao.Mxao.Method, MxaoMethod::VisibilityBitmask);
    // AO.Quality and AO.Mxao.Quality are two fields with different defaults, 0 and 1; only the
    // path keeps them apart in a failure.
    row("Effects.AO.Mxao.Quality", ao.Mxao.Quality, std::uint8_t{1});
    row("Effects.AO.Mxao.Filter", ao.Mxao.Filter, std::uint8_t{1});
    row("Effects.AO.Mxao.Temporal", ao.Mxao.Temporal, false);
    row("Effects.AO.Mxao.Normals", ao.Mxao.Normals, MxaoNormalSource::Geometry);
    row("Effects.AO.Mxao.ShadingRate", ao.Mxao.ShadingRate, std::uint8_t{0});
    row("Effects.AO.Mxao.IncreaseRadiusWithDistance", ao.Mxao.IncreaseRadiusWithDistance, false);
    row("Effects.AO.Mxao.ScreenRadius", ao.Mxao.ScreenRadius, 2.5f);
    row("Effects.AO.Mxao.OriginalFade", ao.Mxao.OriginalFade, false);
    row("Effects.AO.Mxao.FadeDistance", ao.Mxao.FadeDistance, 0.25f);
    // Sits beside Mxao and not inside it, despite its name, so its path has no dot there.
    row("Effects.AO.MxaoDebugView", ao.MxaoDebugView, std::uint8_t{0});
    row("Effects.AO.TextureRelief", ao.TextureRelief, AmbientOcclusionRelief::Off);

    const ReflectionSettings& rf = e.Reflections;
    row("Effects.Reflections.Mode", rf.Mode, ReflectionMode::Off);
    row("Effects.Reflections.Strength", rf.Strength, 0.65f);
    row("Effects.Reflections.MaxDistance", rf.MaxDistance, 1500.0f);
    row("Effects.Reflections.Thickness", rf.Thickness, 8.0f);
    row("Effects.Reflections.EdgeFade", rf.EdgeFade, 0.08f);
    row("Effects.Reflections.MaxSteps", rf.MaxSteps, std::uint8_t{40});
    row("Effects.Reflections.RoughnessBias", rf.RoughnessBias, 0.0f);
    row("Effects.Reflections.DebugView", rf.DebugView, std::uint8_t{0});
    row("Effects.Reflections.Water", rf.Water, true);
    row("Effects.Reflections.Materials.size", rf.Materials.size(), 0u);
    // Materials is empty by default, so the defaults of one entry are read from a rule built here.
    // Its path starts with the type's name because this rule has no place in the settings object.
    const ReflectionMaterialRule rule;
    // Zero is the id of a rule that has not been numbered yet: in the Authentic test validation
    // turns it into 6 when the rule before it holds 5.
    row("ReflectionMaterialRule.RuleId", rule.RuleId, 0u);
    row("ReflectionMaterialRule.Target.ContentHash", rule.Target.ContentHash, 0u);
    row("ReflectionMaterialRule.Target.Width", rule.Target.Width, std::uint16_t{0});
    row("ReflectionMaterialRule.Target.Height", rule.Target.Height, std::uint16_t{0});
    row("ReflectionMaterialRule.Target.MapperSlotMask", rule.Target.MapperSlotMask,
        std::uint8_t{7});
    row("ReflectionMaterialRule.Profile", rule.Profile, ReflectionMaterialProfile::Water);
    row("ReflectionMaterialRule.Reflectivity", rule.Reflectivity, 0.78f);
    row("ReflectionMaterialRule.Roughness", rule.Roughness, 0.10f);

    const ToonSettings& t = e.Toon;
    row("Effects.Toon.Mode", t.Mode, ToonMode::Off);
    row("Effects.Toon.LightBands", t.LightBands, std::uint8_t{4});
    row("Effects.Toon.CustomLightBands", t.CustomLightBands, false);
    // The default has four bands, and their levels are evenly spaced at i/3: 0, 1/3, 2/3 and 1.
    // The two remaining entries are filled with 1. The loop runs to kMaximumToonLightBands, so
    // that constant must not exceed the six values listed; raising it means extending this array
    // first.
    const float levels[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < kMaximumToonLightBands; ++i) {
        rows.push_back(Row<float>("Effects.Toon.LightBandLevels[" + std::to_string(i) + "]",
                                  t.LightBandLevels[i], levels[i]));
    }
    // Each threshold is the midpoint of two neighbouring levels: (0 + 1/3) / 2 = 1/6, (1/3 + 2/3)
    // / 2 = 1/2, (2/3 + 1) / 2 = 5/6, and (1 + 1) / 2 = 1 for the pairs past the fourth band. The
    // divisions are done in float and compared without tolerance, so the settings must hold the
    // very same float.
    const float thresholds[] = {1.0f / 6.0f, 1.0f / 2.0f, 5.0f / 6.0f, 1.0f, 1.0f};
    // There is one boundary fewer than there are bands, hence i + 1 in the condition: six levels
    // go with the five thresholds listed.
    for (std::size_t i = 0; i + 1 < kMaximumToonLightBands; ++i) {
        rows.push_back(Row<float>("Effects.Toon.LightBandThresholds[" + std::to_string(i) + "]",
                                  t.LightBandThresholds[i], thresholds[i]));
    }
    row("Effects.Toon.BandSoftness", t.BandSoftness, 0.228f);
    row("Effects.Toon.Saturation", t.Saturation, 1.09f);
    row("Effects.Toon.ShadowTint[0]", t.ShadowTint[0], 0.48f);
    row("Effects.Toon.ShadowTint[1]", t.ShadowTint[1], 0.56f);
    row("Effects.Toon.ShadowTint[2]", t.ShadowTint[2], 0.72f);
    row("Effects.Toon.ShadowStrength", t.ShadowStrength, 1.0f);
    row("Effects.Toon.RimStrength", t.RimStrength, 0.34f);
    row("Effects.Toon.RimWidth", t.RimWidth, 3.17f);
    row("Effects.Toon.RimTint[0]", t.RimTint[0], 1.0f);
    row("Effects.Toon.RimTint[1]", t.RimTint[1], 0.93f);
    row("Effects.Toon.RimTint[2]", t.RimTint[2], 0.72f);
    // The outline is off, but its parameters below are not zero; they are the starting point once
    // it is switched on.
    row("Effects.Toon.OutlineEnabled", t.OutlineEnabled, false);
    row("Effects.Toon.OutlineWidth", t.OutlineWidth, 1.25f);
    row("Effects.Toon.OutlineSoftness", t.OutlineSoftness, 1.0f);
    row("Effects.Toon.OutlineDepthSensitivity", t.OutlineDepthSensitivity, 1.0f);
    row("Effects.Toon.OutlineNormalSensitivity", t.OutlineNormalSensitivity, 1.0f);
    row("Effects.Toon.OutlineTint[0]", t.OutlineTint[0], 0.03f);
    row("Effects.Toon.OutlineTint[1]", t.OutlineTint[1], 0.04f);
    row("Effects.Toon.OutlineTint[2]", t.OutlineTint[2], 0.06f);
    row("Effects.Toon.OutlineOpacity", t.OutlineOpacity, 0.85f);

    AddGrassRows(rows, "Grass", s.Grass);
    // A second full set of grass values with the same expectations. Unlike Grass, it is left as it
    // is by validation, as the draw distance of 1e9 in the Authentic test shows.
    AddGrassRows(rows, "GrassSavedPreset", s.GrassSavedPreset);

    const GrassPlacementRule source;
    AddRuleRows(rows, "GrassPlacementRule", source, GrassSampleChannel::Luminance, 0.35f);
    const GrassMaskRule mask;
    row("GrassMaskRule.Mode", mask.Mode, GrassMaskMode::Automatic);
    row("GrassMaskRule.Strength", mask.Strength, 1.0f);
    // The rule inside a mask is not an ordinary default rule: the mask gives it Alpha and input
    // black 0. Code that replaces mask.Rule with a fresh GrassPlacementRule would bring back
    // Luminance and 0.35.
    AddRuleRows(rows, "GrassMaskRule.Rule", mask.Rule, GrassSampleChannel::Alpha, 0.0f);
    // ActiveRects starts empty, so the rectangle too is built alone. Its four bounds are zero,
    // which means that an entry added and not filled in covers no area.
    const GrassMaskRect rect;
    row("GrassMaskRect.MinU", rect.MinU, 0.0f);
    row("GrassMaskRect.MinV", rect.MinV, 0.0f);
    row("GrassMaskRect.MaxU", rect.MaxU, 0.0f);
    row("GrassMaskRect.MaxV", rect.MaxV, 0.0f);
    return rows;
}

TEST(GraphicsSettingsDefaults, EveryFieldHoldsTheDefaultOfItsSection) {
    // The returned vector is a temporary that the range-for keeps alive for the whole loop. EXPECT
    // rather than ASSERT lets all mismatches be reported in one run.
    for (const DefaultRow& row : DefaultRows()) {
        // No tolerance: both sides went through the field's own type, so an unchanged default
        // matches to the bit.
        EXPECT_EQ(row.actual, row.expected) << row.path;
    }
}

TEST(GraphicsSettingsDefaults, ANewLoadResultHasDefaultSettingsAndNoFlags) {
    // The state before anything has been loaded: complete default settings, no issues and each of
    // the four flags false.
    const GraphicsSettingsLoadResult result;
    EXPECT_TRUE(result.Issues.empty());
    EXPECT_FALSE(result.Loaded);
    EXPECT_FALSE(result.Changed);
    EXPECT_FALSE(result.PreservedNewerSchema);
    EXPECT_FALSE(result.Migrated);
    // Two samples are enough here, because the test above covers the settings field by field.
    EXPECT_EQ(result.Settings.Output.Width, 1280u);
    EXPECT_TRUE(result.Settings.Grass.Sources.empty());
}

}  // namespace
}  // namespace Fast::Tavro
