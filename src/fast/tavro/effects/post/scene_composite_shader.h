#pragma once

// The scene composite: ambient occlusion, global illumination, reflections and the toon outline put into
// the scene colour once, before the post chain.

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Push constants of the scene composite shader (std430 offsets: outline_color starts at 64).
struct CompositeState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t ambient_occlusion = 0;
    std::uint32_t reflections = 0;
    float reflection_strength = 0.0f;
    std::uint32_t reflection_debug = 0;
    std::uint32_t outline = 0;
    std::uint32_t input_linear = 0;
    float inverse_size[2] = {0.0f, 0.0f};
    float outline_width = 0.0f;
    float outline_depth_sensitivity = 0.0f;
    float outline_normal_sensitivity = 0.0f;
    float outline_softness = 0.0f;
    alignas(16) std::array<float, 3> outline_color{};
    float outline_opacity = 0.0f;
    std::uint32_t global_illumination = 0;
    float diffuse_intensity = 0.0f;
    std::uint32_t global_illumination_debug = 0;
    std::uint32_t ambient_occlusion_debug = 0;
};
static_assert(sizeof(CompositeState) == 96);

// GLSL 450 compute shader of the composite.
std::string BuildSceneCompositeComputeShader();

}  // namespace Fast::Tavro
