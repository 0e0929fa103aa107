#pragma once

// The affine map from a draw's raw texture-coordinate attribute to the coordinate it samples texture
// unit 0 with, its version, and the expansion of primitive indices into triangle lists. The affine
// case is read from the generated program texts or, when the generator left usable hook layouts,
// from those.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Fast::Renderer3ds {
struct PicaShaderHookLayout;
struct PicaVertexShaderHookLayout;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// 0 means the transform applies.
using PicaGrassTextureCoordinateEligibility = std::uint8_t;

struct PicaGrassTextureCoordinateTransform {
    // u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5
    std::array<float, 6> m{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    PicaGrassTextureCoordinateEligibility eligibility = 1;
};

// Never throws and never reads past a span; the layouts may be null. `texcoordLocation` is the
// register of the draw's texture-coordinate attribute. A non-zero eligibility names why the programs
// are not the affine case, with `m` left the identity.
PicaGrassTextureCoordinateTransform DecodePicaGrassTextureCoordinateTransform(
    std::string_view vertexProgram, std::string_view fragmentProgram, std::span<const std::uint8_t> vertexUniforms,
    std::uint8_t texcoordLocation, const Renderer3ds::PicaVertexShaderHookLayout* vertexLayout,
    const Renderer3ds::PicaShaderHookLayout* fragmentLayout);

// (m0 u + m1 v + m2, m3 u + m4 v + m5) in single precision.
std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& transform,
                                                              const std::array<float, 2>& uv);

// FNV-1a 64 over the six values' bits, -0 taken as +0; the eligibility is not part of it.
std::uint64_t PicaGrassTextureCoordinateTransformVersion(const PicaGrassTextureCoordinateTransform& transform);

// The triangle list of a primitive's indices; `topology` is the draw's code (0 list, 1 strip, 2 fan,
// 3 geometry). Empty below three indices or for a code above 3.
std::vector<std::uint32_t> ExpandGrassPrimitiveIndices(std::span<const std::uint32_t> indices,
                                                       std::uint8_t topology);

// "unknown" above 7.
const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility eligibility);

}  // namespace Fast::Tavro
