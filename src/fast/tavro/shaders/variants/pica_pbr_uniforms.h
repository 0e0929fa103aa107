#pragma once

// The CPU image of the std140 block "PicaPbrMaterial" (set 0, binding 17) that physically based shading
// reads. Copied unchanged into GPU memory: every offset below is part of the shader contract. Every PBR
// draw builds one, so the builder allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tavro_native/pica/shader_state/pica_lighting_program.h"
#include "tavro_native/texturepack/pica_pbr_material_parameters.h"

namespace Fast::Renderer3ds {

// Bits of the map mask: which of the material's maps are bound.
inline constexpr std::uint8_t kPicaPbrNormalMap = 1u << 0;
inline constexpr std::uint8_t kPicaPbrOrmMap = 1u << 1;
inline constexpr std::uint8_t kPicaPbrEmissiveMap = 1u << 2;
inline constexpr std::uint8_t kPicaPbrHeightMap = 1u << 3;

// Bits of the seam channel mask.
inline constexpr std::uint32_t kPicaPbrSeamNormal = SeamChannelBit(PbrSeamChannel::Normal);
inline constexpr std::uint32_t kPicaPbrSeamOcclusion = SeamChannelBit(PbrSeamChannel::Occlusion);
inline constexpr std::uint32_t kPicaPbrSeamRoughness = SeamChannelBit(PbrSeamChannel::Roughness);
inline constexpr std::uint32_t kPicaPbrSeamMetallic = SeamChannelBit(PbrSeamChannel::Metallic);
inline constexpr std::uint32_t kPicaPbrSeamEmission = SeamChannelBit(PbrSeamChannel::Emissive);
inline constexpr std::uint32_t kPicaPbrSeamHeight = SeamChannelBit(PbrSeamChannel::Height);

struct PicaPbrUniforms {
    using Vec4 = std::array<float, 4>;

    Vec4 base_color_dielectric_f0{};  // w: dielectric reflectance
    Vec4 emissive_normal_scale{};     // w: signed normal scale
    Vec4 orm_minimum_roughness{};
    // x map mask, y glossiness (float bits), z debug view, w parallax depth (float bits).
    std::array<std::uint32_t, 4> control{};
    Vec4 specular_reflection_weight{};
    // x strength (0 when off), y width, z channel mask (uint bits), w triangle count (uint bits, set by
    // the draw path).
    Vec4 seam_settings{};
    PicaLightingProgram native{};
};

static_assert(sizeof(PicaPbrUniforms) == 352);
static_assert(offsetof(PicaPbrUniforms, control) == 48);
static_assert(offsetof(PicaPbrUniforms, seam_settings) == 80);
static_assert(offsetof(PicaPbrUniforms, native) == 96);

// The seam channels the present maps can serve.
std::uint32_t PicaPbrSeamChannelMask(std::uint32_t configured, std::uint8_t map_mask);

PicaPbrUniforms BuildPicaPbrUniforms(const PicaPbrMaterialParameters& parameters, std::uint8_t map_mask,
                                     const PicaLightingProgram& program);

}  // namespace Fast::Renderer3ds
