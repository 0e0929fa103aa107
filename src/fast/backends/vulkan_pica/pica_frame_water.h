#pragma once

#include <array>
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

// The target's view matrix of one frame, from the accumulator that frame's draws filled.
std::optional<std::array<float, 16>> PicaFrameViewMatrix(const NativePicaRenderTarget& target, std::uint64_t frame);

// The water the Hi-Z reflections trace in one frame: the view and the bodies come together, only when the view
// resolved and at least one body of the frame exists.
struct PicaHiZWaterSources {
    std::optional<std::array<float, 16>> view;
    PicaSceneWaterBodies bodies;
};
PicaHiZWaterSources PicaFrameHiZWaterSources(const NativePicaRenderTarget& target, std::uint64_t frame);

// The frame's reflective surfaces as the reflection decision sees them.
struct PicaWaterReflectionView {
    bool waterOnly = false;               // reflections run for water alone this frame
    std::uint64_t frame = 0;
    std::uint64_t lastWaterFrame = 0;     // the frame scene water was last drawn in
    std::uint64_t lastMaterialFrame = 0;  // the frame a draw with a reflection material was last drawn in
    std::uint64_t lastSceneFrame = 0;     // the frame the scene was last drawn in (0: none recorded)
    const NativePicaRenderTarget* target = nullptr;
    const PicaPerspectiveCameraState* camera = nullptr;  // null without a valid camera
    const PicaWaterMap* map = nullptr;
};

// Why the plan gets no reflections although the settings ask for them.
enum class PicaReflectionSkip : std::uint8_t {
    None = 0,
    NoReflectiveSurface = 1,  // no reflection material drawn this frame and no water in view
    NoWaterInView = 2,        // water-only reflections and no water in view
    Preparing = 3,            // held until the programs of their frames are made
};

struct PicaReflectionChoice {
    Tavro::ReflectionMode mode = Tavro::ReflectionMode::Off;
    PicaReflectionSkip skip = PicaReflectionSkip::None;
    const PicaWaterMap* map = nullptr;  // the frame's water map, when the decision resolved it
};

// Whether the decision needs the frame's water map at all.
bool PicaWaterReflectionNeedsMap(const PicaWaterReflectionView& view);

// The reflection mode the plan gets: the settings' mode while a draw of this frame carries a reflection
// material (outside water-only mode) or water of this frame can be in view; otherwise Off, with the reason.
// Without a target or camera the water cannot be ruled out.
PicaReflectionChoice PicaWaterReflectionMode(Tavro::ReflectionMode mode, const PicaWaterReflectionView& view);

// The line the reflection settings show while the passes are skipped; empty for None.
const char* PicaReflectionSkipText(PicaReflectionSkip skip);

}  // namespace Fast::Renderer3ds
