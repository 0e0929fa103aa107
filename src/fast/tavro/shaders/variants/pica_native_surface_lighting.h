#pragma once

// The lighting the guest's vertex program computes for a draw, read from its float and boolean
// uniforms through the program's recognised surface layout.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

struct PicaNativeSurfaceLighting {
    struct Light {
        std::array<float, 4> direction_enabled{};  // toward the light; w 1 when selected
        std::array<float, 4> diffuse{};
        std::array<float, 4> position_radius{};  // always 0 here
    };

    std::array<float, 4> material_diffuse{};
    std::array<float, 4> material_ambient{};
    std::array<float, 3> resolved_ambient{};
    std::array<Light, 3> lights{};
    std::uint32_t enabled = 0;
    std::uint32_t contribution_mask = 0;
    std::uint8_t mode = 0;  // 0 unlit, 1 no light contributes diffuse, 2 at least one does
};

// Register n is the four floats at byte 16 n of `float_uniforms`. A read outside the bytes, a
// non-finite float or a surface layout that is not available gives the empty value.
std::optional<PicaNativeSurfaceLighting> ReadPicaNativeSurfaceLighting(const PicaVertexShaderHookLayout& layout,
                                                                       std::uint32_t boolean_mask,
                                                                       std::span<const std::uint8_t> float_uniforms);

// One float register, or empty when it lies outside the bytes or holds a non-finite float.
std::optional<std::array<float, 4>> ReadPicaSurfaceRegister(std::span<const std::uint8_t> float_uniforms,
                                                            std::uint32_t index);

}  // namespace Fast::Renderer3ds
