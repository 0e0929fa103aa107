/*
 * Packs material parameters, the map mask and the lighting program into the block the PBR shader
 * reads, merging some values and storing others as raw bits.
 */
#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"

#include <bit>

namespace Fast::Renderer3ds {

// A configured channel survives only if its map is bound; the ORM map serves three channels at
// once.
std::uint32_t PicaPbrSeamChannelMask(std::uint32_t configured, std::uint8_t map_mask) {
    std::uint32_t present = 0;
    if ((map_mask & kPicaPbrNormalMap) != 0) present |= kPicaPbrSeamNormal;
    if ((map_mask & kPicaPbrOrmMap) != 0) present |= kPicaPbrSeamOcclusion | kPicaPbrSeamRoughness | kPicaPbrSeamMetallic;
    if ((map_mask & kPicaPbrEmissiveMap) != 0) present |= kPicaPbrSeamEmission;
    if ((map_mask & kPicaPbrHeightMap) != 0) present |= kPicaPbrSeamHeight;
    return configured & present;
}

PicaPbrUniforms BuildPicaPbrUniforms(const PicaPbrMaterialParameters& parameters, std::uint8_t map_mask,
                                     const PicaLightingProgram& program) {
    const PicaPbrMaterialParameters& p = parameters;
    PicaPbrUniforms u;
    // A specular level of 1 gives the usual dielectric reflectance of 0.04.
    u.base_color_dielectric_f0 = {p.baseColorFactor[0], p.baseColorFactor[1], p.baseColorFactor[2],
                                  0.04f * p.specularLevel};
    // Strength 0.8 with a negative convention is stored as -0.8, and the shader then flips green.
    // Zero counts as positive.
    const float convention = p.normalConvention < 0.0f ? -1.0f : 1.0f;
    u.emissive_normal_scale = {p.emissiveFactor[0], p.emissiveFactor[1], p.emissiveFactor[2],
                               p.normalStrength * convention};
    u.orm_minimum_roughness = {p.occlusionStrength, p.roughnessFactor, p.metallicFactor, p.minimumRoughness};
    // The bit casts keep floats exact inside an integer vector; the shader reverses them with
    // uintBitsToFloat.
    u.control = {map_mask, std::bit_cast<std::uint32_t>(p.glossinessStrength), p.materialView,
                 std::bit_cast<std::uint32_t>(p.heightDepth)};
    u.specular_reflection_weight = {p.specularWeight, p.specularWeight * p.screenSpaceReflectionWeight, 0.0f, 0.0f};
    u.seam_settings = {p.seamSofteningEnabled ? p.seamStrength : 0.0f, p.seamWidth,
                       std::bit_cast<float>(PicaPbrSeamChannelMask(p.seamChannels, map_mask)), 0.0f};
    u.native = program;
    return u;
}

}  // namespace Fast::Renderer3ds
