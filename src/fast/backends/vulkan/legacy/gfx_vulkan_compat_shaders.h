#pragma once

// GLSL 450 text of the compatibility programs the legacy drawing path draws with, generated from the
// decoded combiner features of a program's two ids. Pure: no state, no lock, never throws on input.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fast/interpreter/cc_features.h"

namespace Fast::Renderer {

// The per-draw block the compatibility fragment shader reads at set 0, binding 4 (std430). The
// generated declaration must keep these offsets; a draw copies the whole block.
struct alignas(16) DrawUniformState {
    std::array<std::int32_t, 4> textureWidth;
    std::array<std::int32_t, 4> textureHeight;
    std::array<std::int32_t, 4> textureFiltering;
    std::uint32_t frameCount;
    float noiseScale;
    float primDepth;
    std::int32_t fogFlip;
    std::int32_t alphaTestEnabled;
    std::int32_t alphaTestFunction;
    std::int32_t alphaTestReference;
    std::int32_t shadowTextureBias;
    std::int32_t shadowOrthographic;
    std::int32_t shadowInvert;
    std::int32_t reserved;
    std::array<std::uint32_t, 128> fogLut;
};

static_assert(offsetof(DrawUniformState, textureWidth) == 0);
static_assert(offsetof(DrawUniformState, textureHeight) == 16);
static_assert(offsetof(DrawUniformState, textureFiltering) == 32);
static_assert(offsetof(DrawUniformState, frameCount) == 48);
static_assert(offsetof(DrawUniformState, noiseScale) == 52);
static_assert(offsetof(DrawUniformState, primDepth) == 56);
static_assert(offsetof(DrawUniformState, fogFlip) == 60);
static_assert(offsetof(DrawUniformState, alphaTestEnabled) == 64);
static_assert(offsetof(DrawUniformState, alphaTestFunction) == 68);
static_assert(offsetof(DrawUniformState, alphaTestReference) == 72);
static_assert(offsetof(DrawUniformState, shadowTextureBias) == 76);
static_assert(offsetof(DrawUniformState, shadowOrthographic) == 80);
static_assert(offsetof(DrawUniformState, shadowInvert) == 84);
static_assert(offsetof(DrawUniformState, reserved) == 88);
static_assert(offsetof(DrawUniformState, fogLut) == 92);
static_assert(sizeof(DrawUniformState) == 608, "604 bytes of fields padded to 608");

// The GLSL of one formula slot. Codes 1 to 7 are inputs, 8 to 11 the two textures and their alphas
// (swapped in the second cycle), 12 one, 13 the combined result, 14 noise; anything else is zero.
std::string ShaderItemExpression(unsigned item, bool vec4_result, bool alpha_channel, bool program_alpha,
                                 bool first_cycle, bool slot_c);

// (a - b) * c + d of one cycle and channel, or its single, multiply or mix reduction.
std::string BuildCombinerFormula(const CCFeatures& features, int cycle, bool alpha_channel, bool vec4_result);

std::string BuildCompatibilityVertexShader(const CCFeatures& features);
std::string BuildCompatibilityFragmentShader(const CCFeatures& features, bool linear_to_srgb);

}  // namespace Fast::Renderer
