/*
 * Estimates a draw's own brightness by running its combiner program once with white inputs. The
 * resulting colour is scaled by the source factor of the blend state, and the brightest channel
 * becomes the result. What is already in the target is not considered.
 */
#include "fast/pica_unit_surface_emission.h"

#include <algorithm>
#include <array>

namespace Fast::Renderer3ds {

namespace {

using Factor = NativeBlendFactor;

// Recognises blending that is enabled but only overwrites the colour, so that it is treated like
// disabled blending.
bool PlainReplace(const NativeBlendState& blend) {
    return blend.color_equation == 0 && blend.alpha_equation == 0 &&
           blend.source_color_factor == static_cast<std::uint8_t>(Factor::One) &&
           blend.destination_color_factor == static_cast<std::uint8_t>(Factor::Zero) &&
           blend.source_alpha_factor == static_cast<std::uint8_t>(Factor::One);
}

// Uses the combiner's output and the blend constant only. Saturated source alpha counts as plain
// source alpha, and a factor without a case counts as one.
std::array<float, 3> SourceFactor(const NativeBlendState& blend, const std::array<float, 4>& rgba) {
    if (blend.enabled == 0 || PlainReplace(blend)) return {1.0f, 1.0f, 1.0f};
    const auto& k = blend.constant_color;
    const float a = rgba[3];
    switch (static_cast<Factor>(blend.source_color_factor)) {
    case Factor::Zero: return {0.0f, 0.0f, 0.0f};
    case Factor::SourceColor: return {rgba[0], rgba[1], rgba[2]};
    case Factor::OneMinusSourceColor: return {1.0f - rgba[0], 1.0f - rgba[1], 1.0f - rgba[2]};
    case Factor::SourceAlpha:
    case Factor::SourceAlphaSaturate: return {a, a, a};
    case Factor::OneMinusSourceAlpha: return {1.0f - a, 1.0f - a, 1.0f - a};
    case Factor::ConstantColor: return {k[0], k[1], k[2]};
    case Factor::OneMinusConstantColor: return {1.0f - k[0], 1.0f - k[1], 1.0f - k[2]};
    case Factor::ConstantAlpha: return {k[3], k[3], k[3]};
    case Factor::OneMinusConstantAlpha: return {1.0f - k[3], 1.0f - k[3], 1.0f - k[3]};
    default: return {1.0f, 1.0f, 1.0f};
    }
}

}  // namespace

float PicaUnitSurfaceEmission(const PicaTevProgram& program, const float (&constants)[6][4],
                              const float (&bufferColour)[4], const NativeBlendState& blend) {
    PicaTevInputs inputs;
    // White textures and light colours leave the program and its constants to decide how much
    // comes out.
    const PicaTevInputs::Color white{1.0f, 1.0f, 1.0f, 1.0f};
    inputs.primary = white;
    inputs.primary_fragment = white;
    inputs.secondary_fragment = white;
    inputs.textures = {white, white, white, white};
    for (std::size_t stage = 0; stage < 6; ++stage) {
        for (std::size_t c = 0; c < 4; ++c) inputs.constants[stage][c] = constants[stage][c];
    }
    for (std::size_t c = 0; c < 4; ++c) inputs.buffer_color[c] = bufferColour[c];
    const std::array<float, 4> rgba = EvaluatePicaTevProgram(program, inputs);
    const std::array<float, 3> factor = SourceFactor(blend, rgba);
    float emission = 0.0f;
    // Each product is clamped before the comparison, so the result stays within 0..1. An output of
    // (0.5, 0.2, 0, 0.5) under a source alpha factor gives (0.25, 0.1, 0) and returns 0.25.
    for (int c = 0; c < 3; ++c) emission = std::max(emission, std::clamp(factor[c] * rgba[c], 0.0f, 1.0f));
    return emission;
}

}  // namespace Fast::Renderer3ds
