#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/tavro/settings/reflection_settings.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

struct PicaPerspectiveCameraState;
struct PicaWaterMap;

// A target's water of one frame; a list stamped with another frame counts as empty.
struct PicaFrameWaterSurfaces {
    std::vector<std::uint64_t> identities;
    std::vector<const PicaWaterTriangles*> surfaces;  // surfaces[i] is named by identities[i]
};

// The snapshot's bodies, then the fallback bodies, at most 64 in all.
PicaSceneWaterBodies PicaFrameWaterBodies(const NativePicaRenderTarget& target, std::uint64_t frame);
PicaFrameWaterSurfaces PicaFrameWaterTriangles(const NativePicaRenderTarget& target, std::uint64_t frame);

// The frame's water as the water-only reflection decision sees it.
struct PicaWaterReflectionView {
    bool waterOnly = false;               // reflections run for water alone this frame
    std::uint64_t frame = 0;
    std::uint64_t lastWaterFrame = 0;     // the frame scene water was last drawn in
    const NativePicaRenderTarget* target = nullptr;
    const PicaPerspectiveCameraState* camera = nullptr;  // null without a valid camera
    const PicaWaterMap* map = nullptr;
};

// Whether the water-only check needs the frame's water map at all.
bool PicaWaterReflectionNeedsMap(const PicaWaterReflectionView& view);

// The reflection mode the plan gets: Off in water-only mode when no water was drawn this frame, or when
// none of the target's water can be in view.
Tavro::ReflectionMode PicaWaterReflectionMode(Tavro::ReflectionMode mode, const PicaWaterReflectionView& view);

}  // namespace Fast::Renderer3ds
