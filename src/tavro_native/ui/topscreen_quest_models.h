#pragma once

// The quest status page's models moved for the main screen: the quads of a model lying in a screen
// region are gathered onto a target point and scaled, so the page's lower-right models leave the
// screen and its child models and draw model sit in the HUD's button group.

#include <cstdint>
#include <string>

#include "tavro_native/ui/topscreen_pause_projection_state.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenModelRegionTransform {
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float target_x = 0.0f;
    float target_y = 0.0f;
    float scale = 1.0f;
};

struct TopScreenModelRegionStats {
    bool applied = false;
    std::uint32_t quads = 0;
    std::uint32_t selected = 0;
    std::uint32_t vertices_written = 0;
};

struct TopScreenQuestModelTransformStats {
    std::uint32_t main_adjusted = 0;
    std::uint32_t children = 0;
    std::uint32_t children_adjusted = 0;
    std::uint32_t draw_adjusted = 0;
};

// A missing buffer or a layout that does not match is no error: nothing changes.
bool TransformTopScreenModelRegion(NativeA32Memory& memory, std::uint32_t buffer,
                                   const TopScreenModelRegionTransform& transform, TopScreenModelRegionStats* stats,
                                   std::string* error);
bool ApplyTopScreenQuestSubmitModelTransforms(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                              TopScreenQuestModelTransformStats* stats, std::string* error);
// Once per page visit: sets `model_adjusted` on success.
bool ApplyTopScreenQuestDrawModelTransform(NativeA32Memory& memory, std::uint32_t context,
                                           const TopScreenUiConfig& config, TopScreenPauseProjectionState& projection,
                                           TopScreenQuestModelTransformStats* stats, std::string* error);

// The HUD's button group anchor for the quest page's models: (A s + 400 - margin x, B s + margin y)
// with A, B = -152, 24 in the normal layout and -42, 68 in the restoration layout.
void TopScreenQuestModelAnchor(const TopScreenUiConfig& config, float* x, float* y);

}  // namespace TavroNativeGame
