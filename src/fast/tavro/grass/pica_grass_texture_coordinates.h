#pragma once

// The affine map from a draw's raw texture-coordinate attribute to the coordinate it samples texture
// unit 0 with. Not built in this version: the decoder finds no program eligible.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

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

// Never throws; the layouts may be null. Always "unsupported vertex program" in this version.
PicaGrassTextureCoordinateTransform DecodePicaGrassTextureCoordinateTransform(
    std::string_view vertexProgram, std::string_view fragmentProgram, std::span<const std::uint8_t> vertexUniforms,
    std::uint8_t texcoordLocation, const Renderer3ds::PicaVertexShaderHookLayout* vertexLayout,
    const Renderer3ds::PicaShaderHookLayout* fragmentLayout);

// Returns its input unchanged in this version.
std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& transform,
                                                              const std::array<float, 2>& uv);

// "unknown" above 7.
const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility eligibility);

}  // namespace Fast::Tavro
