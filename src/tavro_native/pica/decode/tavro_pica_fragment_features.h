#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"

namespace Fast::Renderer3ds {

// The six combiner colour scales, two bits each from stage 0 up, when the combiners compute primary
// colour times texture 0 and pass it through the other stages; none for any other chain.
std::optional<std::uint32_t> DecodePicaSurfaceColorResponse(std::span<const std::uint32_t> registers);

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;

// Register bases of the six texture-combiner stages.
inline constexpr std::array<std::uint32_t, 6> kTevStageBases{0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8};

// Bits of `TavroPicaFragmentFeatureSet::unsupported_feature_mask`.
inline constexpr std::uint32_t kTavroPicaUnsupportedFragmentLighting = 0x01;
inline constexpr std::uint32_t kTavroPicaUnsupportedProceduralTexture = 0x02;
inline constexpr std::uint32_t kTavroPicaUnsupportedCubeTexture = 0x04;
inline constexpr std::uint32_t kTavroPicaUnsupportedShadowCubeTexture = 0x10;
inline constexpr std::uint32_t kTavroPicaUnsupportedGas = 0x20;
inline constexpr std::uint32_t kTavroPicaUnsupportedFogMode = 0x40;
inline constexpr std::uint32_t kTavroPicaUnsupportedCombiner = 0x80;

struct TavroPicaFragmentFeatureSet {
    std::optional<std::uint32_t> surface_color_response;
    bool fragment_lighting = false;
    bool procedural_texture_enabled = false;
    bool procedural_texture_referenced = false;
    bool fog = false;
    bool fog_z_flip = false;
    bool gas = false;
    std::uint8_t fog_mode = 0;
    std::uint8_t texture0_type = 0;
    std::uint8_t enabled_texture_mask = 0;
    std::uint8_t referenced_texture_mask = 0;  // bits 0-2 texture units, bit 3 the procedural texture
    std::uint32_t unsupported_feature_mask = 0;  // 0 when the renderer supports every feature used
    Fast::Renderer3ds::PicaFragmentLightingLayout fragment_lighting_layout;
};

// Which fragment features the draw uses and which of them the renderer cannot reproduce.
TavroPicaFragmentFeatureSet AnalyzeTavroPicaFragmentFeatures(const TavroPicaDrawPacket& packet,
                                                             const TavroPicaDecodedDrawState& state);

}  // namespace TavroNativeGame
