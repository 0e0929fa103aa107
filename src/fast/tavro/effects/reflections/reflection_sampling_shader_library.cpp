/*
 * Holds the GLSL sample generator and GGX half-vector mapping as a fragment without a version
 * directive, to be pasted after a shader's header.
 */
#include "fast/tavro/effects/reflections/reflection_sampling_shader_library.h"

namespace Fast::Tavro {

namespace {

// For i 1 of n 4 the pair is (0.375, 0.5); with alpha 1 that gives a cos_theta of about 0.707. The
// bit reversal and mapping must stay equal to those in IntegrateReflectionBrdf.
constexpr std::string_view kReflectionSamplingGlsl = R"(
float ibl_radical_inverse(uint bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return float(bits) * 2.3283064365386963e-10;
}
vec2 ibl_hammersley(uint i, uint n) {
    return vec2((float(i) + 0.5) / float(n), ibl_radical_inverse(i));
}
vec3 ibl_ggx_half_vector(vec2 xi, float alpha) {
    float phi = 6.28318530718 * xi.x;
    float cos_theta = sqrt((1.0 - xi.y) / (1.0 + (alpha * alpha - 1.0) * xi.y));
    float sin_theta = sqrt(max(1.0 - cos_theta * cos_theta, 0.0));
    return vec3(sin_theta * cos(phi), sin_theta * sin(phi), cos_theta);
}
)";

}  // namespace

std::string_view ReflectionSamplingShaderLibrary() { return kReflectionSamplingGlsl; }

}  // namespace Fast::Tavro
