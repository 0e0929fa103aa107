#pragma once

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/interop/scene_surface_registry.h"

// The linear working-colour stage of the display graph: whether it runs, leaves the frame's earlier
// result, or stays off.
namespace Fast::Renderer3ds {

inline constexpr std::uint8_t kWorkingColorSurfaceKind = 8;
inline constexpr std::uint8_t kCopyWorkingColorSurfaceKind = 15;

struct PicaWorkingColorStageInput {
    bool enabled = false;
    bool targetPresent = false;
    bool copyPath = false;
    std::uint64_t nameSpace = 0;
    std::uint32_t colorAddress = 0;  // the target's
    bool passHasOutput = false;      // the pass still holds an output image and view
    bool outputSurvives = true;      // `PicaTransientOutputSurvives` for the working-colour image
};

// Keyed by the target's colour address; the copy path keeps its own surface.
Tavro::SceneSurfaceKey PicaWorkingColorSurfaceKey(std::uint64_t nameSpace, std::uint32_t colorAddress,
                                                  bool copyPath);

// Reused when this frame's result for the same surface is still in the pass's image; run otherwise,
// given a target.
PicaStageAction PicaWorkingColorStageAction(const DisplayEffectFrameResults::WorkingColor& record,
                                            const PicaWorkingColorStageInput& input);

}  // namespace Fast::Renderer3ds
