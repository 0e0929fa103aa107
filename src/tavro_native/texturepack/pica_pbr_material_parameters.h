#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kAutomaticTextureSlot = 255;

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
    std::uint32_t seamChannels = 0x2F;    // bits: normal, occlusion, roughness, metallic, emissive, height
    float minimumRoughness = 0.045f;
    std::uint8_t materialView = 0;        // 0 shaded, 1 surface normals, 2 roughness
    float heightDepth = 0.02f;
    std::uint8_t textureSlot = kAutomaticTextureSlot;

    bool operator==(const PicaPbrMaterialParameters&) const = default;
};

}  // namespace Fast::Renderer3ds
