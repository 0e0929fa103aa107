#pragma once

// The fixed-function lighting, depth mapping and fog of the draw a grass surface stands on, kept with
// each grass mesh so blades can match the ground, and what the records mean: lighting for a normal,
// depth for a clip position, fog for a depth. Plain data; the default is all zero. Pure functions.

#include <array>
#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {
struct PicaFragmentFeatureView;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct GrassShadingLight {
    std::array<float, 3> direction{};  // world space
    std::array<float, 3> diffuse{};    // each 0..1
    std::array<float, 3> ambient{};    // each 0..1
    std::uint8_t enabled = 0;
};

struct GrassPicaDepthState {
    float scale = 0.0f;
    float offset = 0.0f;
    std::uint8_t wBuffer = 0;  // depth multiplied by w
    std::uint8_t enabled = 0;
};

struct GrassPicaFogEntry {
    float value = 0.0f;
    float difference = 0.0f;
};

struct GrassPicaFogState {
    std::array<float, 3> color{};  // each 0..1
    std::array<GrassPicaFogEntry, 128> table{};
    std::uint8_t enabled = 0;
    std::uint8_t flipDepth = 0;  // the fog coordinate is 1 - depth
};

struct GrassShadingEnvironment {
    std::array<GrassShadingLight, 3> lights{};  // the first `lightCount` are filled
    GrassPicaDepthState depth;
    GrassPicaFogState fog;
    std::uint8_t lightCount = 0;
};

struct GrassLightingSample {
    std::array<float, 3> intensity{1.0f, 1.0f, 1.0f};
    std::array<float, 3> ambientShare{1.0f, 1.0f, 1.0f};
    std::uint8_t evaluated = 0;
};

// Lights turned into world space by `inverseCamera` (column-major); lights whose world direction is
// zero are dropped. Short snapshots give no lights, no depth or no fog, never an out-of-range read.
GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t> vertexUniforms,
                                                      std::span<const std::uint8_t> fragmentUniforms,
                                                      const Renderer3ds::PicaFragmentFeatureView& features,
                                                      const std::array<float, 16>& inverseCamera);

// Two-sided diffuse plus ambient per channel; the default sample without lights or for a zero normal.
GrassLightingSample EvaluateGrassLighting(const GrassShadingEnvironment& environment,
                                          const std::array<float, 3>& normal);

// The draw's depth of a clip position, 0..1; 0 when disabled or w is about 0.
float EvaluateGrassPicaDepth(const GrassPicaDepthState& depth, const std::array<float, 4>& clipPosition);

// The fog factor at a depth, 0..1; 1 (no fog) when disabled or the depth is not finite.
float SampleGrassPicaFog(const GrassPicaFogState& fog, float depth);

}  // namespace Fast::Tavro
