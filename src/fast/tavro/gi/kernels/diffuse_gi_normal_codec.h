#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Renderer::DiffuseGi {

// GLSL of dgi_encode_normal / dgi_decode_normal: one 32-bit octahedral code per normal, 0 for none.
// It stands alone (no helper of another piece), so any kernel can take it in.
std::string DiffuseGiNormalCodecGlsl();

// Single-precision twins of the GLSL, the same operations in the same order.
std::uint32_t EncodeDiffuseGiNormal(float x, float y, float z);
std::array<float, 3> DecodeDiffuseGiNormal(std::uint32_t code);

}  // namespace Fast::Renderer::DiffuseGi
