#include "fast/backends/vulkan_pica/pica_frame_water.h"

#include <algorithm>

#include "fast/pica/pica_water_surface.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/reflections/hiz_water_view_test.h"

namespace Fast::Renderer3ds {

PicaSceneWaterBodies PicaFrameWaterBodies(const NativePicaRenderTarget& target, std::uint64_t frame) {
    PicaSceneWaterBodies joined;
    const auto add = [&](const PicaSceneWaterBody& body) {
        if (joined.count < joined.bodies.size()) joined.bodies[joined.count++] = body;
    };
    if (target.water_bodies != nullptr && target.water_bodies_frame == frame) {
        const std::uint32_t count = std::min<std::uint32_t>(target.water_bodies->count, kPicaWaterBodiesUsed);
        for (std::uint32_t i = 0; i < count; ++i) add(target.water_bodies->bodies[i]);
    }
    if (target.fallback_water_bodies_frame == frame) {
        const std::uint32_t count =
            std::min<std::uint32_t>(target.fallback_water_body_count, target.fallback_water_bodies.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            const NativePicaFallbackWaterBody& body = target.fallback_water_bodies[i];
            const auto& b = body.bounds_and_height;
            add({b[0], b[1], b[2], b[3], b[4], body.properties});
        }
    }
    return joined;
}

PicaFrameWaterSurfaces PicaFrameWaterTriangles(const NativePicaRenderTarget& target, std::uint64_t frame) {
    PicaFrameWaterSurfaces water;
    if (target.water_triangles_frame != frame) return water;
    const std::size_t count = std::min(target.water_triangles.size(), target.water_triangle_keys.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (target.water_triangles[i] == nullptr) continue;
        water.identities.push_back(target.water_triangle_keys[i]);
        water.surfaces.push_back(target.water_triangles[i].get());
    }
    return water;
}

bool PicaWaterReflectionNeedsMap(const PicaWaterReflectionView& view) {
    return view.waterOnly && view.lastWaterFrame == view.frame && view.target != nullptr && view.camera != nullptr;
}

Tavro::ReflectionMode PicaWaterReflectionMode(Tavro::ReflectionMode mode, const PicaWaterReflectionView& view) {
    if (!view.waterOnly) return mode;
    if (view.lastWaterFrame != view.frame) return Tavro::ReflectionMode::Off;
    if (view.target == nullptr || view.camera == nullptr) return mode;
    const auto& views = view.target->sample_views[view.frame % view.target->sample_views.size()];
    const std::optional<std::array<float, 16>> matrix = views.Resolve(view.frame);
    const PicaSceneWaterBodies bodies = PicaFrameWaterBodies(*view.target, view.frame);
    const bool visible = Tavro::HiZWaterPossiblyInView(matrix ? &*matrix : nullptr, view.camera->projection,
                                                       view.camera->far, &bodies, view.map);
    return visible ? mode : Tavro::ReflectionMode::Off;
}

}  // namespace Fast::Renderer3ds
