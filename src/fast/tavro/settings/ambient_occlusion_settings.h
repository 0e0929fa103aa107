/*
 * Plain data with defaults for ambient occlusion. Mode picks the technique and starts as Off, and
 * the nested Mxao block holds the parameters of one technique. When a capability is missing,
 * CheckAmbientOcclusionMode resets Mode alone, so the radii, strengths and quality values outlive
 * the fallback.
 */
#pragma once

#include <cstdint>

namespace Fast::Tavro {

// CACAO and MXAO are each tested against a capability of their own; GTAO needs only the inputs
// that the techniques share.
enum class AmbientOcclusionMode : std::uint8_t {
    Off = 0,
    GTAO = 1,
    CACAO = 2,
    MXAO = 3,
};

enum class MxaoMethod : std::uint8_t {
    GroundTruth = 0,
    SolidAngle = 1,
    VisibilityBitmask = 2,
    VisibilityBitmaskSolidAngle = 3,
};

enum class MxaoNormalSource : std::uint8_t {
    Depth = 0,
    Renderer = 1,
    Geometry = 2,
};

enum class AmbientOcclusionRelief : std::uint8_t {
    Off = 0,
    Subtle = 1,
    Medium = 2,
    Strong = 3,
};

// Section "Effects.AO.Mxao", the parameters of the outside module's technique.
struct MxaoSettings {
    MxaoMethod Method = MxaoMethod::VisibilityBitmask;
    std::uint8_t Quality = 1;
    std::uint8_t Filter = 1;
    bool Temporal = false;
    MxaoNormalSource Normals = MxaoNormalSource::Geometry;
    std::uint8_t ShadingRate = 0;
    bool IncreaseRadiusWithDistance = false;
    float ScreenRadius = 2.5f;
    bool OriginalFade = false;
    float FadeDistance = 0.25f;
};

// Section "Effects.AO"; radii and fade distances are scene units.
struct AmbientOcclusionSettings {
    AmbientOcclusionMode Mode = AmbientOcclusionMode::Off;
    std::uint8_t Quality = 0;
    float Radius = 1.0f;
    // By default a quarter of Radius.
    float DetailRadius = 0.25f;
    float Strength = 1.0f;
    float ShadowPower = 1.5f;
    float ShadowClamp = 0.98f;
    float HorizonAngleThreshold = 0.06f;
    std::uint32_t BlurPassCount = 2;
    float FadeOutFrom = 50.0f;
    // With the defaults the fade band is 250 scene units deep, from 50 to 300.
    float FadeOutTo = 300.0f;
    float Sharpness = 0.98f;
    float DetailStrength = 0.5f;
    MxaoSettings Mxao;
    // Not stored in the document: only the environment sets it.
    std::uint8_t MxaoDebugView = 0;
    AmbientOcclusionRelief TextureRelief = AmbientOcclusionRelief::Off;
};

}  // namespace Fast::Tavro
