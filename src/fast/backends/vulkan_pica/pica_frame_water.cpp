/*
 * Gathers the water that a render target recorded for one frame and decides from it whether
 * reflections run. The target's water lists carry the number of the frame they belong to, and a
 * list with another number contributes nothing. The reflection choice takes the cheap answers
 * first: the setting, then the reflective materials, then the frame water was last drawn in. After
 * those it joins the bodies and tests them against the view matrix and the camera.
 */
#include "fast/backends/vulkan_pica/pica_frame_water.h"

#include <algorithm>

#include "fast/pica/pica_water_surface.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/reflections/hiz_water_view_test.h"

namespace Fast::Renderer3ds {

// The snapshot goes first, so fallback bodies are the ones dropped when the room runs out: 60
// snapshot and 10 fallback bodies give 64, and the last 6 are ignored. Duplicates between the two
// lists are kept.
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
    // Stopping at the shorter list means that a surface without a key, or a key without a surface,
    // is left out.
    const std::size_t count = std::min(target.water_triangles.size(), target.water_triangle_keys.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A null entry is skipped before either push, so both result lists stay the same length
        // and index i names the same surface in each.
        if (target.water_triangles[i] == nullptr) continue;
        water.identities.push_back(target.water_triangle_keys[i]);
        // The pointer is borrowed: the result must not be used after the target's entry has been
        // released.
        water.surfaces.push_back(target.water_triangles[i].get());
    }
    return water;
}

std::optional<std::array<float, 16>> PicaFrameViewMatrix(const NativePicaRenderTarget& target, std::uint64_t frame) {
    // Frames that differ by a multiple of the array's size share a slot, so Resolve also gets the
    // full frame number.
    return target.sample_views[frame % target.sample_views.size()].Resolve(frame);
}

PicaHiZWaterSources PicaFrameHiZWaterSources(const NativePicaRenderTarget& target, std::uint64_t frame) {
    PicaHiZWaterSources sources;
    std::optional<std::array<float, 16>> view = PicaFrameViewMatrix(target, frame);
    if (!view) return sources;
    sources.bodies = PicaFrameWaterBodies(target, frame);
    if (sources.bodies.count == 0) return sources;
    // The view is stored last, so the early return for zero bodies leaves it empty too.
    sources.view = view;
    return sources;
}

namespace {

// A frame that draws no scene shows the one drawn last again, reflective surfaces included.
bool MaterialReflectsThisFrame(const PicaWaterReflectionView& view) {
    if (view.waterOnly) return false;
    // Zero stands for no material draw yet, and without that check it would match a lastSceneFrame
    // of 0. With frame 12, material frame 10 and scene frame 10 the material still counts; with
    // scene frame 11 it does not.
    return view.lastMaterialFrame == view.frame ||
           (view.lastMaterialFrame != 0 && view.lastMaterialFrame == view.lastSceneFrame);
}

}  // namespace

bool PicaWaterReflectionNeedsMap(const PicaWaterReflectionView& view) {
    // These are the conditions under which PicaWaterReflectionMode gets as far as its visibility
    // test, the one place that reads the map. The mode is not known here, so the answer can be
    // true with reflections set to Off.
    return !MaterialReflectsThisFrame(view) && view.lastWaterFrame == view.frame && view.target != nullptr &&
           view.camera != nullptr;
}

PicaReflectionChoice PicaWaterReflectionMode(Tavro::ReflectionMode mode, const PicaWaterReflectionView& view) {
    using Tavro::ReflectionMode;
    // With the mode Off nothing was asked for, so no skip reason is given.
    if (mode == ReflectionMode::Off || MaterialReflectsThisFrame(view)) return {mode, PicaReflectionSkip::None};
    const PicaReflectionChoice skipped{ReflectionMode::Off, view.waterOnly ? PicaReflectionSkip::NoWaterInView
                                                                           : PicaReflectionSkip::NoReflectiveSurface};
    if (view.lastWaterFrame != view.frame) return skipped;
    if (view.target == nullptr || view.camera == nullptr) return {mode, PicaReflectionSkip::None};
    const std::optional<std::array<float, 16>> matrix = PicaFrameViewMatrix(*view.target, view.frame);
    const PicaSceneWaterBodies bodies = PicaFrameWaterBodies(*view.target, view.frame);
    const bool visible = Tavro::HiZWaterPossiblyInView(matrix ? &*matrix : nullptr, view.camera->projection,
                                                       view.camera->far, &bodies, view.map);
    return visible ? PicaReflectionChoice{mode, PicaReflectionSkip::None} : skipped;
}

const char* PicaReflectionSkipText(PicaReflectionSkip skip) {
    switch (skip) {
        case PicaReflectionSkip::NoReflectiveSurface:
            return "No surface in view is reflective (no reflection material drawn, no water in view): the Hi-Z "
                   "pyramid and reflection passes are skipped.";
        case PicaReflectionSkip::NoWaterInView:
            return "No water in view: the Hi-Z pyramid and water reflection passes are skipped.";
        // PicaWaterReflectionMode does not return this reason; it has to be set by a caller.
        case PicaReflectionSkip::Preparing: return "Reflections not available yet: preparing their pipelines";
        case PicaReflectionSkip::None: break;
    }
    return "";
}

}  // namespace Fast::Renderer3ds
