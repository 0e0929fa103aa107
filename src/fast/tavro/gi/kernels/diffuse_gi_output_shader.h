#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"

namespace Fast::Renderer::DiffuseGi {

// One output texel: J.rgb and the estimate flag, and A.
struct OutputTexel {
    std::array<float, 4> j{0.0f, 0.0f, 0.0f, 0.0f};
    float a = 1.0f;
};

// The full-resolution output kernel: copies the final J and A of each viewport pixel into the
// illumination (rgba16f) and accessibility (r32f) images, clamping J.
std::string BuildDiffuseGiOutputShader();

// The kernel's work for texel (x, y) of the image in single precision; colour and geometry hold four
// floats per viewport pixel. The caller keeps (x, y) inside the image; A is returned whatever the
// write-A flag.
OutputTexel OutputTexelF32(const OutputShaderParams& params, std::uint32_t x, std::uint32_t y,
                           std::span<const float> colour, std::span<const float> geometry);

namespace Detail {
// stored(v, limit) of the kernels: v clamped to [-limit, limit], 0 when not finite.
float StoredF32(float v, float limit);
// A receiver geometry texel: depth w > 0, all four finite, a non-zero normal.
bool IsReceiverF32(const float* g);
}  // namespace Detail

}  // namespace Fast::Renderer::DiffuseGi
