#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fast::Tavro {

// Channel of the decoded RGBA8 texture that a grass rule samples.
enum class GrassSampleChannel : std::uint8_t {
    Red = 0,
    Green = 1,
    Blue = 2,
    Alpha = 3,
    Luminance = 4,
};

// Wrapping of texture coordinates outside 0..1; Material keeps the guest material's mode.
enum class GrassWrapOverride : std::uint8_t {
    Material = 0,
    Clamp = 1,
    Repeat = 2,
    Mirror = 3,
};

// Automatic follows the overlay's native alpha, Custom the rule's texture controls; Off lets grass pass.
enum class GrassMaskMode : std::uint8_t {
    Automatic = 0,
    Custom = 1,
    Off = 2,
};

// The texture a grass rule targets.
struct GrassTextureSelector {
    std::string AssetName;        // empty in the title's rules and in rules derived for twins
    std::uint64_t Rgba8Hash = 0;  // content hash of the texture decoded to RGBA8
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t MapperSlotMask = 7;  // texture units (bits 0 to 2) the texture may be bound to
};

// An active rectangle in normalised texture coordinates, edges inclusive.
struct GrassMaskRect {
    float MinU = 0.0f;  // left
    float MinV = 0.0f;  // top
    float MaxU = 0.0f;  // right
    float MaxV = 0.0f;  // bottom
};

// A grass source rule; default construction gives a new source rule. The last three fields are set
// only for rules derived for twin textures and never stored.
struct GrassPlacementRule {
    std::uint32_t RuleId = 0;
    GrassTextureSelector Target{};
    GrassSampleChannel Channel = GrassSampleChannel::Luminance;
    GrassWrapOverride Wrap = GrassWrapOverride::Material;
    bool Invert = false;
    float InputBlack = 0.35f;
    float InputWhite = 1.0f;
    float ResponseExponent = 1.0f;
    float OutputBlack = 0.0f;
    float OutputWhite = 1.0f;
    float MaximumSlopeDegrees = 48.0f;
    float NormalOffset = 0.5f;
    std::vector<GrassMaskRect> ActiveRects{};  // none: the whole texture
    float SampleScale = 1.0f;
    float SampleOffset = 0.0f;
    std::uint32_t InheritedRuleId = 0;
};

// An overlay mask rule; default construction gives a new mask rule.
struct GrassMaskRule {
    GrassMaskMode Mode = GrassMaskMode::Automatic;
    GrassPlacementRule Rule{.Channel = GrassSampleChannel::Alpha, .InputBlack = 0.0f};
    float Strength = 1.0f;  // how strongly the mask cuts grass
};

}  // namespace Fast::Tavro
