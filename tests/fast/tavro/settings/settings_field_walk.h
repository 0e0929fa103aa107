/*
 * Walks a graphics settings value field by field and hands each field to a visitor together with
 * its dotted path. WalkSettings starts the walk and passes one visitor down through the grass,
 * effects, toon and placement rule walkers, each adding its part to the path prefix. Object types
 * are template parameters, so the same code serves a visitor that writes to a mutable value and
 * one that reads a const value. Flatten is the reading kind: it turns the whole value into path
 * and text pairs that can be compared. A field reaches a visitor only if it is named in one of
 * these walkers, so a new setting needs a line here.
 */
#pragma once

// Every field of a graphics settings value, with its key path, for tests that must reach all of
// them (random values, whole-value comparison). Lists are walked element by element; the visitor
// also sees each list itself, before its elements, so that it can size it.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings.h"

namespace Fast::Tavro::TestFields {

// The member expression is used twice, as code and as text, so path and field cannot drift apart.
// With prefix "Grass.Sources[0]." and member Target.Width the visitor gets
// "Grass.Sources[0].Target.Width". The macro expects variables called `prefix` and `visit` in the
// calling scope, and renaming a member also changes its path.
#define TAVRO_VISIT(object, member) visit(prefix + #member, (object).member)

// Serves both grass sources and the rule inside each grass mask; only the prefix tells the two
// apart. `Rule` is deduced with its constness, so fields are writable when the walked settings
// are. The visitor is called with numbers, enums, strings and lists alike, so its call operator
// must be generic.
template <typename Rule, typename Visit>
void WalkPlacementRule(Rule& rule, const std::string& prefix, Visit& visit) {
    TAVRO_VISIT(rule, RuleId);
    TAVRO_VISIT(rule, Target.AssetName);
    TAVRO_VISIT(rule, Target.Rgba8Hash);
    TAVRO_VISIT(rule, Target.Width);
    TAVRO_VISIT(rule, Target.Height);
    TAVRO_VISIT(rule, Target.MapperSlotMask);
    TAVRO_VISIT(rule, Channel);
    TAVRO_VISIT(rule, Wrap);
    TAVRO_VISIT(rule, Invert);
    TAVRO_VISIT(rule, InputBlack);
    TAVRO_VISIT(rule, InputWhite);
    TAVRO_VISIT(rule, ResponseExponent);
    TAVRO_VISIT(rule, OutputBlack);
    TAVRO_VISIT(rule, OutputWhite);
    TAVRO_VISIT(rule, MaximumSlopeDegrees);
    TAVRO_VISIT(rule, NormalOffset);
    // The list goes to the visitor before the loop reads its size. A visitor that resizes it to 2
    // here is then called for eight more fields, from ActiveRects[0].MinU to ActiveRects[1].MaxV.
    TAVRO_VISIT(rule, ActiveRects);
    for (std::size_t i = 0; i < rule.ActiveRects.size(); ++i) {
        // Built by hand because the macro would put the letter i into the path instead of the
        // index.
        const std::string rect = prefix + "ActiveRects[" + std::to_string(i) + "].";
        visit(rect + "MinU", rule.ActiveRects[i].MinU);
        visit(rect + "MinV", rule.ActiveRects[i].MinV);
        visit(rect + "MaxU", rule.ActiveRects[i].MaxU);
        visit(rect + "MaxV", rule.ActiveRects[i].MaxV);
    }
    TAVRO_VISIT(rule, SampleScale);
    TAVRO_VISIT(rule, SampleOffset);
    TAVRO_VISIT(rule, InheritedRuleId);
}

// Runs twice for each settings value, once for the live grass and once for the saved preset. Both
// therefore expose the same set of fields, and a field added here is covered in both places.
template <typename Grass, typename Visit>
void WalkGrass(Grass& grass, const std::string& prefix, Visit& visit) {
    TAVRO_VISIT(grass, Quality);
    TAVRO_VISIT(grass, Budget.MaxInstancesPerRoom);
    TAVRO_VISIT(grass, Budget.DrawDistance);
    TAVRO_VISIT(grass, Performance.LodReferenceDistance);
    TAVRO_VISIT(grass, Performance.FrustumCulling);
    TAVRO_VISIT(grass, Performance.CullingClusterSize);
    TAVRO_VISIT(grass, Performance.LodStartFraction);
    TAVRO_VISIT(grass, Performance.LodEndFraction);
    TAVRO_VISIT(grass, Performance.SegmentLodStartDistance);
    TAVRO_VISIT(grass, Performance.SegmentLodEndDistance);
    TAVRO_VISIT(grass, Performance.FarDensity);
    TAVRO_VISIT(grass, Performance.FarBladeSegments);
    TAVRO_VISIT(grass, Performance.FarTuftsEnabled);
    TAVRO_VISIT(grass, Performance.MidrangeClustersEnabled);
    TAVRO_VISIT(grass, Performance.MidrangeAdaptiveEnabled);
    TAVRO_VISIT(grass, Performance.MidrangeAdaptiveCapacity);
    TAVRO_VISIT(grass, Performance.MidrangeClusterCellExtent);
    TAVRO_VISIT(grass, Performance.MidrangeFarBladeFraction);
    TAVRO_VISIT(grass, Performance.FarTuftBladeCount);
    TAVRO_VISIT(grass, Performance.DrawFadeFraction);
    TAVRO_VISIT(grass, Performance.DensityFadeFraction);
    TAVRO_VISIT(grass, Performance.TuftTransitionFraction);
    TAVRO_VISIT(grass, Performance.FarTuftDensity);
    TAVRO_VISIT(grass, Performance.FarTuftSpread);
    TAVRO_VISIT(grass, Performance.SegmentLodSoftness);
    TAVRO_VISIT(grass, Generation.InstancesPerSquareMeter);
    TAVRO_VISIT(grass, Generation.MinimumSpacing);
    TAVRO_VISIT(grass, Generation.Seed);
    TAVRO_VISIT(grass, Generation.IndividualRandomness);
    TAVRO_VISIT(grass, Generation.ClusterStrength);
    TAVRO_VISIT(grass, Generation.ClusterScale);
    TAVRO_VISIT(grass, Generation.ClusterCoverage);
    TAVRO_VISIT(grass, Generation.BladeHeightMin);
    TAVRO_VISIT(grass, Generation.BladeHeightMax);
    TAVRO_VISIT(grass, Generation.BladeWidthMin);
    TAVRO_VISIT(grass, Generation.BladeWidthMax);
    // The count of 3 is fixed here and must match the colour arrays. Root and tip alternate, so
    // the order is RootColor[0], TipColor[0], RootColor[1] and so on; a visitor that draws random
    // values in sequence depends on that order.
    for (std::size_t c = 0; c < 3; ++c) {
        visit(prefix + "Appearance.RootColor[" + std::to_string(c) + "]",
              grass.Appearance.RootColor[c]);
        visit(prefix + "Appearance.TipColor[" + std::to_string(c) + "]",
              grass.Appearance.TipColor[c]);
    }
    TAVRO_VISIT(grass, Appearance.TextureColorInfluence);
    TAVRO_VISIT(grass, Appearance.TextureRootBrightness);
    TAVRO_VISIT(grass, Appearance.TextureTipBrightness);
    TAVRO_VISIT(grass, Appearance.HeightScale);
    TAVRO_VISIT(grass, Appearance.BladeCurvature);
    TAVRO_VISIT(grass, Appearance.BladeDroop);
    TAVRO_VISIT(grass, Appearance.ShapeVariation);
    TAVRO_VISIT(grass, Appearance.BladeTwistDegrees);
    TAVRO_VISIT(grass, Appearance.BladeSegments);
    TAVRO_VISIT(grass, Appearance.ReceiveLighting);
    TAVRO_VISIT(grass, Appearance.ReceiveFog);
    TAVRO_VISIT(grass, Appearance.ToonRimEnabled);
    TAVRO_VISIT(grass, Appearance.ToonRimFadeStart);
    TAVRO_VISIT(grass, Appearance.ToonRimFadeEnd);
    TAVRO_VISIT(grass, Wind.DirectionDegrees);
    TAVRO_VISIT(grass, Wind.Strength);
    TAVRO_VISIT(grass, Wind.Speed);
    TAVRO_VISIT(grass, Wind.SpatialScale);
    TAVRO_VISIT(grass, Wind.GustStrength);
    TAVRO_VISIT(grass, Wind.GustFrequency);
    TAVRO_VISIT(grass, Wind.Turbulence);
    TAVRO_VISIT(grass, Wind.Randomness);
    TAVRO_VISIT(grass, JorvInteraction.CollisionPush);
    TAVRO_VISIT(grass, JorvInteraction.VelocityResponse);
    TAVRO_VISIT(grass, JorvInteraction.ColliderRadiusMultiplier);
    TAVRO_VISIT(grass, JorvInteraction.ColliderHeightMultiplier);
    TAVRO_VISIT(grass, JorvInteraction.RecoverySeconds);
    TAVRO_VISIT(grass, JorvInteraction.Damping);
    TAVRO_VISIT(grass, JorvInteraction.MaximumBend);
    TAVRO_VISIT(grass, JorvInteraction.FieldRadius);
    TAVRO_VISIT(grass, JorvInteraction.FieldResolution);
    TAVRO_VISIT(grass, JorvInteraction.VerticalMargin);
    // As with the rectangles, sizing happens first. Each source then contributes its own rectangle
    // list, which gives paths such as "Grass.Sources[1].ActiveRects[0].MinU".
    TAVRO_VISIT(grass, Sources);
    for (std::size_t i = 0; i < grass.Sources.size(); ++i) {
        WalkPlacementRule(grass.Sources[i], prefix + "Sources[" + std::to_string(i) + "].", visit);
    }
    TAVRO_VISIT(grass, Masks);
    for (std::size_t i = 0; i < grass.Masks.size(); ++i) {
        // A mask wraps a placement rule with two fields of its own. The extra "Rule." step in the
        // prefix mirrors that nesting, as in "Grass.Masks[0].Rule.Channel".
        const std::string mask = prefix + "Masks[" + std::to_string(i) + "].";
        visit(mask + "Mode", grass.Masks[i].Mode);
        visit(mask + "Strength", grass.Masks[i].Strength);
        WalkPlacementRule(grass.Masks[i].Rule, mask + "Rule.", visit);
    }
}

// Reached through WalkEffects, so in a full walk its paths start with "Effects.Toon.".
template <typename Toon, typename Visit>
void WalkToon(Toon& toon, const std::string& prefix, Visit& visit) {
    TAVRO_VISIT(toon, Mode);
    TAVRO_VISIT(toon, LightBands);
    TAVRO_VISIT(toon, CustomLightBands);
    // Levels and thresholds each use their own container's size, so the two may differ in length.
    // Unlike the rule lists, the containers themselves are not passed to the visitor, only their
    // elements, so a visitor gets no chance to resize them.
    for (std::size_t i = 0; i < toon.LightBandLevels.size(); ++i) {
        visit(prefix + "LightBandLevels[" + std::to_string(i) + "]", toon.LightBandLevels[i]);
    }
    for (std::size_t i = 0; i < toon.LightBandThresholds.size(); ++i) {
        visit(prefix + "LightBandThresholds[" + std::to_string(i) + "]",
              toon.LightBandThresholds[i]);
    }
    TAVRO_VISIT(toon, BandSoftness);
    TAVRO_VISIT(toon, Saturation);
    TAVRO_VISIT(toon, ShadowStrength);
    TAVRO_VISIT(toon, RimStrength);
    TAVRO_VISIT(toon, RimWidth);
    TAVRO_VISIT(toon, OutlineEnabled);
    TAVRO_VISIT(toon, OutlineWidth);
    TAVRO_VISIT(toon, OutlineSoftness);
    TAVRO_VISIT(toon, OutlineDepthSensitivity);
    TAVRO_VISIT(toon, OutlineNormalSensitivity);
    TAVRO_VISIT(toon, OutlineOpacity);
    // One channel of all three tints is visited before the next channel: ShadowTint[0],
    // RimTint[0], OutlineTint[0], then index 1.
    for (std::size_t c = 0; c < 3; ++c) {
        const std::string index = "[" + std::to_string(c) + "]";
        visit(prefix + "ShadowTint" + index, toon.ShadowTint[c]);
        visit(prefix + "RimTint" + index, toon.RimTint[c]);
        visit(prefix + "OutlineTint" + index, toon.OutlineTint[c]);
    }
}

// Nested groups are named by dotted members in one flat list instead of having walkers of their
// own, except for Toon. The full path still shows the nesting, as in "Effects.AO.Mxao.Quality".
template <typename Effects, typename Visit>
void WalkEffects(Effects& effects, const std::string& prefix, Visit& visit) {
    TAVRO_VISIT(effects, SurfaceLighting);
    TAVRO_VISIT(effects, DirectionalShadows.Mode);
    TAVRO_VISIT(effects, DirectionalShadows.Resolution);
    TAVRO_VISIT(effects, DirectionalShadows.MaximumDistance);
    TAVRO_VISIT(effects, DirectionalShadows.DepthBiasConstant);
    TAVRO_VISIT(effects, DirectionalShadows.DepthBiasSlope);
    TAVRO_VISIT(effects, DirectionalShadows.Strength);
    TAVRO_VISIT(effects, DirectionalShadows.PcfRadius);
    TAVRO_VISIT(effects, DirectionalShadows.NormalBias);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.Enabled);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.Length);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.SurfaceThickness);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.Opacity);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.Blur);
    TAVRO_VISIT(effects, DirectionalShadows.ContactShadows.HalfResolution);
    TAVRO_VISIT(effects, PointShadows.Mode);
    TAVRO_VISIT(effects, PointShadows.Resolution);
    TAVRO_VISIT(effects, PointShadows.MaxLights);
    TAVRO_VISIT(effects, PointShadows.Range);
    TAVRO_VISIT(effects, PointShadows.Strength);
    TAVRO_VISIT(effects, GlobalIllumination.Mode);
    TAVRO_VISIT(effects, GlobalIllumination.Resolution);
    TAVRO_VISIT(effects, GlobalIllumination.DiffuseIntensity);
    TAVRO_VISIT(effects, GlobalIllumination.SceneLight);
    TAVRO_VISIT(effects, GlobalIllumination.KeyLight);
    TAVRO_VISIT(effects, GlobalIllumination.DynamicLights);
    TAVRO_VISIT(effects, GlobalIllumination.SkyLight);
    TAVRO_VISIT(effects, GlobalIllumination.Specular);
    TAVRO_VISIT(effects, GlobalIllumination.SpecularIntensity);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Sections);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.RadialCandidates);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Sectors);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Radius);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Thickness);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Temporal);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.FilterLevels);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.Validation);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.WorkScale);
    TAVRO_VISIT(effects, GlobalIllumination.ScreenSpace.HighlightClamp);
    TAVRO_VISIT(effects, AO.Mode);
    TAVRO_VISIT(effects, AO.Quality);
    TAVRO_VISIT(effects, AO.Radius);
    TAVRO_VISIT(effects, AO.DetailRadius);
    TAVRO_VISIT(effects, AO.Strength);
    TAVRO_VISIT(effects, AO.ShadowPower);
    TAVRO_VISIT(effects, AO.ShadowClamp);
    TAVRO_VISIT(effects, AO.HorizonAngleThreshold);
    TAVRO_VISIT(effects, AO.BlurPassCount);
    TAVRO_VISIT(effects, AO.FadeOutFrom);
    TAVRO_VISIT(effects, AO.FadeOutTo);
    TAVRO_VISIT(effects, AO.Sharpness);
    TAVRO_VISIT(effects, AO.DetailStrength);
    TAVRO_VISIT(effects, AO.Mxao.Method);
    TAVRO_VISIT(effects, AO.Mxao.Quality);
    TAVRO_VISIT(effects, AO.Mxao.Filter);
    TAVRO_VISIT(effects, AO.Mxao.Temporal);
    TAVRO_VISIT(effects, AO.Mxao.Normals);
    TAVRO_VISIT(effects, AO.Mxao.ShadingRate);
    TAVRO_VISIT(effects, AO.Mxao.IncreaseRadiusWithDistance);
    TAVRO_VISIT(effects, AO.Mxao.ScreenRadius);
    TAVRO_VISIT(effects, AO.Mxao.OriginalFade);
    TAVRO_VISIT(effects, AO.Mxao.FadeDistance);
    TAVRO_VISIT(effects, AO.MxaoDebugView);
    TAVRO_VISIT(effects, AO.TextureRelief);
    TAVRO_VISIT(effects, Reflections.Mode);
    TAVRO_VISIT(effects, Reflections.Strength);
    TAVRO_VISIT(effects, Reflections.MaxDistance);
    TAVRO_VISIT(effects, Reflections.Thickness);
    TAVRO_VISIT(effects, Reflections.EdgeFade);
    TAVRO_VISIT(effects, Reflections.MaxSteps);
    TAVRO_VISIT(effects, Reflections.RoughnessBias);
    TAVRO_VISIT(effects, Reflections.DebugView);
    TAVRO_VISIT(effects, Reflections.Water);
    // Passed whole before its elements, so a filling visitor can set the number of rules that the
    // loop below then walks.
    TAVRO_VISIT(effects, Reflections.Materials);
    for (std::size_t i = 0; i < effects.Reflections.Materials.size(); ++i) {
        // `auto&` keeps the constness of `effects`, so one body serves reading and writing. These
        // targets carry a ContentHash where placement rules have AssetName and Rgba8Hash, so
        // WalkPlacementRule cannot be reused here.
        auto& rule = effects.Reflections.Materials[i];
        const std::string rulePrefix = prefix + "Reflections.Materials[" + std::to_string(i) + "].";
        visit(rulePrefix + "RuleId", rule.RuleId);
        visit(rulePrefix + "Target.ContentHash", rule.Target.ContentHash);
        visit(rulePrefix + "Target.Width", rule.Target.Width);
        visit(rulePrefix + "Target.Height", rule.Target.Height);
        visit(rulePrefix + "Target.MapperSlotMask", rule.Target.MapperSlotMask);
        visit(rulePrefix + "Profile", rule.Profile);
        visit(rulePrefix + "Reflectivity", rule.Reflectivity);
        visit(rulePrefix + "Roughness", rule.Roughness);
    }
    // Toon comes last among the effects; its prefix extends the one received, so the walker does
    // not need to know where it is nested.
    WalkToon(effects.Toon, prefix + "Toon.", visit);
}

// visit(path, field) for every field of the value, in declaration order.
template <typename Settings, typename Visit>
void WalkSettings(Settings& settings, Visit&& visit) {
    // The macro needs a variable of this name; at the top level it adds nothing, so paths begin
    // with the member itself, as in "Output.Width". The visitor is taken by forwarding reference,
    // which lets a caller pass a temporary lambda, and then goes down as an lvalue, so any state
    // it holds is shared by the whole walk.
    const std::string prefix;
    TAVRO_VISIT(settings, Preset);
    TAVRO_VISIT(settings, Window.Mode);
    TAVRO_VISIT(settings, Window.Display);
    TAVRO_VISIT(settings, Output.Width);
    TAVRO_VISIT(settings, Output.Height);
    TAVRO_VISIT(settings, Output.RefreshRate);
    TAVRO_VISIT(settings, RenderScale);
    TAVRO_VISIT(settings, AA.Mode);
    TAVRO_VISIT(settings, AA.MsaaSamples);
    TAVRO_VISIT(settings, AA.TAA.HistoryWeight);
    TAVRO_VISIT(settings, AA.TAA.ClampExpansion);
    TAVRO_VISIT(settings, AA.TAA.Sharpness);
    TAVRO_VISIT(settings, AA.Upscaler.Provider);
    TAVRO_VISIT(settings, AA.Upscaler.Quality);
    TAVRO_VISIT(settings, AA.Upscaler.Sharpness);
    TAVRO_VISIT(settings, AA.Upscaler.DlssModel);
    TAVRO_VISIT(settings, FrameRate.Mode);
    TAVRO_VISIT(settings, Presentation.VSync);
    TAVRO_VISIT(settings, Camera.FovMultiplier);
    TAVRO_VISIT(settings, Camera.ExtendedDrawDistance);
    WalkGrass(settings.Grass, "Grass.", visit);
    // A separate prefix keeps the paths distinct from the live grass: "Grass.Wind.Speed" and
    // "GrassSavedPreset.Wind.Speed" name different fields.
    WalkGrass(settings.GrassSavedPreset, "GrassSavedPreset.", visit);
    WalkEffects(settings.Effects, "Effects.", visit);
    TAVRO_VISIT(settings, TexturePacks.Razizi.AdaptiveTextureMemory);
    TAVRO_VISIT(settings, TexturePacks.Razizi.DumpTextures);
    TAVRO_VISIT(settings, TexturePacks.Razizi.LoadCustomTextures);
    TAVRO_VISIT(settings, TexturePacks.Razizi.LoadDirectory);
    TAVRO_VISIT(settings, TexturePacks.Razizi.DumpDirectory);
}

#undef TAVRO_VISIT

using Flattened = std::vector<std::pair<std::string, std::string>>;

// Every field as text, in walk order; floats by their bits, so that NaN compares equal to itself.
inline Flattened Flatten(const GraphicsSettings& settings) {
    // Two results are equal when both values have the same list lengths and the same field
    // contents. When lists differ in length, later entries shift against each other, so pairing by
    // index is meaningful only up to that list's own size entry.
    Flattened fields;
    // The settings are const here, so the walkers deduce const types and hand over read-only
    // fields. The generic parameter makes one lambda accept every field type.
    WalkSettings(settings, [&](const std::string& path, const auto& field) {
        using T = std::remove_cvref_t<decltype(field)>;
        std::string text;
        // The choice must be made at compile time, since no single branch compiles for all the
        // field types. Going by bits is stricter than comparing floats: 0.0 gives "0" but -0.0
        // gives "2147483648", so the two count as different.
        if constexpr (std::is_same_v<T, float>) {
            text = std::to_string(std::bit_cast<std::uint32_t>(field));
        } else if constexpr (std::is_enum_v<T>) {
            // std::to_string does not accept a scoped enum, so the value is converted to a number
            // first.
            text = std::to_string(static_cast<unsigned>(field));
        } else if constexpr (std::is_integral_v<T>) {
            // bool is an integral type too, so flags end up here as "1" or "0".
            text = std::to_string(field);
        } else if constexpr (std::is_same_v<T, std::string>) {
            text = field;
        } else {
            // What remains must have size(), so a field of an unsupported type such as double
            // stops the build instead of being skipped. Only the length is recorded, so an array
            // or list visited whole also needs visits to its elements, or changes inside it go
            // unseen.
            text = "size " + std::to_string(field.size());
        }
        // The path is copied because the walkers build it as a temporary; the text is finished, so
        // it can be moved.
        fields.emplace_back(path, std::move(text));
    });
    return fields;
}

}  // namespace Fast::Tavro::TestFields
