#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Push constants of the Hi-Z ray-march and its bilateral filter (the `ReflectionPush` block of both).
struct ReflectionPush {
    std::uint32_t extent[2] = {0, 0};
    float inverse_size[2] = {0.0f, 0.0f};
    float strength = 0.0f;
    float max_distance = 0.0f;
    float thickness = 0.0f;
    float edge_fade = 0.0f;
    std::uint32_t max_steps = 0;
    std::uint32_t hiz_mip_count = 0;
    float projection_scale_x = 0.0f;   // projection element [0]
    float projection_scale_y = 0.0f;   // [5]
    float projection_offset_x = 0.0f;  // [8]
    float projection_offset_y = 0.0f;  // [9]
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    float roughness_bias = 0.0f;
    float normal_sigma = 0.0f;
    std::uint32_t surface_orientation = 0;
};

static_assert(sizeof(ReflectionPush) == 76);

}  // namespace Fast::Tavro
