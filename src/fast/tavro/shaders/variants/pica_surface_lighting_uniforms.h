#pragma once

// The CPU image of the std140 block "PicaSurfaceLighting" (set 0, binding 16) that per-fragment surface
// lighting reads. Copied unchanged into GPU memory: every offset below is part of the shader contract.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fast::Renderer3ds {

struct PicaSurfaceLightingUniforms {
    using Vec4 = std::array<float, 4>;

    struct Light {
        Vec4 direction_enabled{};
        Vec4 diffuse{};  // w: point-shadow slot of a point light, or -1
        Vec4 position_radius{};
    };

    struct ScenePoint {
        Vec4 position_radius{};
        Vec4 color{};  // w: point-shadow slot, or -1
    };

    struct PlacedLight {
        Vec4 position_reach{};
        Vec4 color{};
        Vec4 axis_kind{};  // w: straightening * 16 + kind + 8 when two-sided
        Vec4 tangent_shape{};
    };

    Vec4 material_diffuse{};
    Vec4 material_ambient{};
    Vec4 resolved_ambient{};
    // x lighting enabled, y scene points, z scene directionals, w bit 0 preserve brightness and bits 8..15
    // the placed-light count.
    std::array<std::uint32_t, 4> control{};
    std::array<Vec4, 3> view_to_world_linear{};
    std::array<Light, 3> lights{};
    Vec4 environment_parameters{};
    Vec4 environment_ambient{};
    std::array<Vec4, 2> environment_directions{};
    std::array<Vec4, 2> environment_colors{};
    std::array<Vec4, 2> scene_directions{};
    std::array<Vec4, 2> scene_directional_colors{};
    std::array<ScenePoint, 32> scene_points{};
    Vec4 gi_sources{};
    Vec4 point_shadow{};
    Vec4 point_shadow_atlas{};
    std::array<PlacedLight, 16> placed_lights{};
    Vec4 water_view_translation{};  // w: body count (0..4), plus 8 for a whole-water draw
    std::array<Vec4, 4> water_footprints{};
    Vec4 water_heights{};
    Vec4 water_optics{};
    Vec4 water_ripples{};
    Vec4 water_flow{};
    std::array<Vec4, 16> water_rings{};
    Vec4 rim{};
    Vec4 rim_color{};
    Vec4 rim_direction{};
    Vec4 baked_reference_up{};
    Vec4 baked_reference_key{};
};

static_assert(sizeof(PicaSurfaceLightingUniforms) == 2992);
static_assert(offsetof(PicaSurfaceLightingUniforms, control) == 48);
static_assert(offsetof(PicaSurfaceLightingUniforms, lights) == 112);
static_assert(offsetof(PicaSurfaceLightingUniforms, environment_parameters) == 256);
static_assert(offsetof(PicaSurfaceLightingUniforms, scene_points) == 416);
static_assert(offsetof(PicaSurfaceLightingUniforms, gi_sources) == 1440);
static_assert(offsetof(PicaSurfaceLightingUniforms, placed_lights) == 1488);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_view_translation) == 2512);
static_assert(offsetof(PicaSurfaceLightingUniforms, water_rings) == 2656);
static_assert(offsetof(PicaSurfaceLightingUniforms, rim) == 2912);
static_assert(offsetof(PicaSurfaceLightingUniforms, baked_reference_key) == 2976);

}  // namespace Fast::Renderer3ds
