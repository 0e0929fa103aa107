#pragma once

#include <cstdint>
#include <string>

#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Tavro {

// Whether the scene colour must be decoded before the post chain, which works in linear light.
struct LinearSceneColorPolicy {
    SceneColorEncoding encoding{};  // the input when it is known, else 0
    bool decode_srgb = false;
    bool valid = false;
};

LinearSceneColorPolicy BuildLinearSceneColorPolicy(SceneColorEncoding encoding);

// The sRGB transfer functions; negative inputs count as 0.
float SrgbToLinear(float x);
float LinearToSrgb(float x);

// Push constants of the linear scene colour shader.
struct LinearSceneColorState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t decode_srgb = 0;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(LinearSceneColorState) == 16);

// GLSL of vec3 tavro_srgb_to_linear(vec3) and vec3 tavro_linear_to_srgb(vec3), the functions above per
// channel.
std::string LinearColorShaderLibrary();

// GLSL 450 compute shader: copies pica_scene_color into the rgba16f linear_scene_color, decoding rgb
// when decode_srgb is set.
std::string BuildLinearSceneColorComputeShader();

}  // namespace Fast::Tavro
