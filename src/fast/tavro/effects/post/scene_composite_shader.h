#pragma once

// The scene composite: ambient occlusion, global illumination, reflections and the toon outline put into
// the scene colour once, before the post chain.

#include <array>
#include <cstddef>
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

// The switches of the push block that decide which parts of the composite run. The software device
// runs both sides of every branch, so the general program costs every effect (the outline's guide
// reads above all) on every pixel; a program specialised for one set of switches writes exactly what
// the general one writes for push blocks with those switches.
struct SceneCompositeProgramSwitches {
    static constexpr std::size_t kCount = 16;

    bool ambient_occlusion = false;
    bool global_illumination = false;
    bool reflections = false;
    bool outline = false;

    // 0 to kCount - 1; 0 has every effect off.
    std::size_t Index() const;
};

SceneCompositeProgramSwitches SceneCompositeProgramSwitchesOf(const CompositeState& state);

// The composite text with the four switch tests replaced by their values; the push block keeps every
// member, so the same push constants serve both forms.
std::string SpecializeSceneCompositeComputeShader(std::string text, SceneCompositeProgramSwitches switches);

}  // namespace Fast::Tavro
