#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kAutomaticTextureSlot = 255;

// Bits of `seamChannels`: which auxiliary maps are softened along UV seams. The base colour never is.
enum class PbrSeamChannel : std::uint32_t {
    Normal = 1,
    Occlusion = 2,
    Roughness = 4,
    Metallic = 8,
    Emissive = 16,
    Height = 32,
};

// Values of `materialView`: the preview of the selected material, never stored in a descriptor.
enum class PbrMaterialView : std::uint8_t {
    Shaded = 0,
    SurfaceNormals = 1,
    Roughness = 2,
};

constexpr std::uint32_t SeamChannelBit(PbrSeamChannel channel) { return static_cast<std::uint32_t>(channel); }

// Every auxiliary map except emission.
inline constexpr std::uint32_t kDefaultSeamChannels =
    SeamChannelBit(PbrSeamChannel::Normal) | SeamChannelBit(PbrSeamChannel::Occlusion) |
    SeamChannelBit(PbrSeamChannel::Roughness) | SeamChannelBit(PbrSeamChannel::Metallic) |
    SeamChannelBit(PbrSeamChannel::Height);

// The factors and switches of one physically based material of a texture pack.
struct PicaPbrMaterialParameters {
    std::array<float, 4> baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 3> emissiveFactor{0.0f, 0.0f, 0.0f};
    float normalStrength = 1.0f;
    float normalConvention = 1.0f;  // sign of the normal map's green axis
    float occlusionStrength = 1.0f;
    float roughnessFactor = 1.0f;
    float metallicFactor = 0.0f;
    float glossinessStrength = 1.0f;
    float specularLevel = 1.0f;
    float specularWeight = 1.0f;
    float screenSpaceReflectionWeight = 1.0f;
    bool seamSofteningEnabled = false;
    float seamStrength = 1.0f;
    float seamWidth = 0.05f;              // fraction of each seam edge's length
    std::uint32_t seamChannels = kDefaultSeamChannels;  // PbrSeamChannel bits
    float minimumRoughness = 0.045f;
    std::uint8_t materialView = static_cast<std::uint8_t>(PbrMaterialView::Shaded);
    float heightDepth = 0.02f;
    std::uint8_t textureSlot = kAutomaticTextureSlot;

    bool operator==(const PicaPbrMaterialParameters&) const = default;
};

}  // namespace Fast::Renderer3ds
