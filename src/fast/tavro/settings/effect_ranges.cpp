/*
 * Forces the numeric and enum fields of the effect sections into the ranges the renderer settings
 * allow, changing the structs in place. Each function handles one section and can run
 * independently of the others. Within ambient occlusion the order of statements matters, because
 * two fields use an already clamped field as a bound. Out-of-range values are handled in two ways:
 * some move to the nearest limit, others fall back to a chosen value.
 */
#include "fast/tavro/settings/effect_ranges.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "fast/tavro/settings/validation_support.h"

namespace Fast::Tavro::Validation {

void ClampAmbientOcclusionRanges(AmbientOcclusionSettings& ao) {
    // Quality is a two-way switch here: 0 stays, and a value such as 7 becomes 1.
    if (ao.Quality != 0) {
        ao.Quality = 1;
    }
    // Must come before DetailRadius, which uses the clamped radius as its upper bound. A
    // non-finite detail radius becomes the smaller of 0.25 and Radius: 0.25 for a radius of 2, but
    // 0.1 for a radius of 0.1.
    ao.Radius = Clamp(ao.Radius, 0.05f, 100.0f);
    ao.DetailRadius = std::isfinite(ao.DetailRadius)
                          ? Clamp(ao.DetailRadius, 0.01f, ao.Radius)
                          : (ao.Radius < 0.25f ? ao.Radius : 0.25f);
    ao.Strength = Clamp(ao.Strength, 0.0f, 10.0f);
    ao.ShadowPower = Clamp(ao.ShadowPower, 0.1f, 10.0f);
    ao.ShadowClamp = Clamp(ao.ShadowClamp, 0.0f, 1.0f);
    ao.HorizonAngleThreshold = ClampFinite(ao.HorizonAngleThreshold, 0.0f, 0.2f, 0.06f);
    ao.BlurPassCount = AtMost<std::uint32_t>(ao.BlurPassCount, 8);
    // Clamped before FadeOutTo, whose lower bound is derived from it: a start of 50 puts the end
    // at 50.01 or later.
    ao.FadeOutFrom = Clamp(ao.FadeOutFrom, 0.0f, 100000.0f);
    // At a start of 100000 the bounds cross; the fade must still end after it starts.
    ao.FadeOutTo = ClampLowerBoundWins(ao.FadeOutTo, ao.FadeOutFrom + 0.01f, 100000.0f);
    ao.Sharpness = Clamp(ao.Sharpness, 0.0f, 1.0f);
    ao.DetailStrength = Clamp(ao.DetailStrength, 0.0f, 10.0f);

    MxaoSettings& mxao = ao.Mxao;
    // An unknown method falls back to VisibilityBitmask, not to the last enumerator as Normals
    // does below.
    if (mxao.Method > MxaoMethod::VisibilityBitmaskSolidAngle) {
        mxao.Method = MxaoMethod::VisibilityBitmask;
    }
    mxao.Quality = AtMost<std::uint8_t>(mxao.Quality, 6);
    mxao.Filter = AtMost<std::uint8_t>(mxao.Filter, 2);
    if (mxao.Normals > MxaoNormalSource::Geometry) {
        mxao.Normals = MxaoNormalSource::Geometry;
    }
    mxao.ShadingRate = AtMost<std::uint8_t>(mxao.ShadingRate, 2);
    mxao.ScreenRadius = ClampFinite(mxao.ScreenRadius, 0.5f, 10.0f, 2.5f);
    mxao.FadeDistance = ClampFinite(mxao.FadeDistance, 0.0f, 1.0f, 0.25f);
    // An unknown view switches to 0 instead of being capped at 12.
    if (ao.MxaoDebugView > 12) {
        ao.MxaoDebugView = 0;
    }
    if (ao.TextureRelief > AmbientOcclusionRelief::Strong) {
        ao.TextureRelief = AmbientOcclusionRelief::Off;
    }
}

void ClampGlobalIlluminationRanges(GlobalIlluminationSettings& gi) {
    // The last argument of these calls equals the field's default in GlobalIlluminationSettings,
    // so a change to one belongs in both places.
    gi.DiffuseIntensity = ClampFinite(gi.DiffuseIntensity, 0.0f, 8.0f, 1.0f);
    gi.SpecularIntensity = ClampFinite(gi.SpecularIntensity, 0.0f, 2.0f, 1.0f);
    gi.SceneLight = ClampFinite(gi.SceneLight, 0.0f, 4.0f, 1.0f);
    gi.KeyLight = ClampFinite(gi.KeyLight, 0.0f, 4.0f, 1.0f);
    gi.DynamicLights = ClampFinite(gi.DynamicLights, 0.0f, 4.0f, 1.0f);
    gi.SkyLight = ClampFinite(gi.SkyLight, 0.0f, 4.0f, 0.25f);
    if (gi.Resolution > GlobalIlluminationResolution::Quarter) {
        gi.Resolution = GlobalIlluminationResolution::Half;
    }
}

void ClampScreenSpaceGlobalIlluminationRanges(GlobalIlluminationScreenSpaceSettings& screenSpace) {
    static constexpr std::array<std::uint16_t, 5> kRadialCandidates{8, 16, 20, 24, 32};
    static constexpr std::array<std::uint16_t, 3> kSectors{32, 64, 128};

    screenSpace.Sections = Clamp<std::uint8_t>(screenSpace.Sections, 1, 4);
    // Only listed counts are kept: 27 candidates become 24, and 100 sectors become 128.
    screenSpace.RadialCandidates = SnapToNearest(screenSpace.RadialCandidates, kRadialCandidates);
    screenSpace.Sectors = SnapToNearest(screenSpace.Sectors, kSectors);
    screenSpace.Radius = ClampFinite(screenSpace.Radius, 10.0f, 1000.0f, 150.0f);
    screenSpace.Thickness = ClampFinite(screenSpace.Thickness, 1.0f, 200.0f, 30.0f);
    screenSpace.FilterLevels = AtMost<std::uint8_t>(screenSpace.FilterLevels, 4);
    // Falls back to Quarter, while the technique's own Resolution falls back to Half; each matches
    // its struct default.
    if (screenSpace.WorkScale > GlobalIlluminationResolution::Quarter) {
        screenSpace.WorkScale = GlobalIlluminationResolution::Quarter;
    }
    // 0 switches the clamp off.
    const float clamp = screenSpace.HighlightClamp;
    // Negative and non-finite values become 0. A positive value stays switched on, so 0.01 is
    // raised to 0.05 and not turned off.
    screenSpace.HighlightClamp =
        std::isfinite(clamp) && clamp > 0.0f ? Clamp(clamp, 0.05f, 16.0f) : 0.0f;
}

void ClampReflectionRanges(ReflectionSettings& reflections) {
    reflections.Strength = Clamp(reflections.Strength, 0.0f, 2.0f);
    reflections.MaxDistance = Clamp(reflections.MaxDistance, 10.0f, 10000.0f);
    reflections.Thickness = Clamp(reflections.Thickness, 0.1f, 100.0f);
    reflections.EdgeFade = Clamp(reflections.EdgeFade, 0.001f, 0.5f);
    reflections.MaxSteps = Clamp<std::uint8_t>(reflections.MaxSteps, 8, 64);
    reflections.RoughnessBias = Clamp(reflections.RoughnessBias, -0.5f, 0.5f);
    reflections.DebugView = AtMost<std::uint8_t>(reflections.DebugView, 4);
}

}  // namespace Fast::Tavro::Validation
