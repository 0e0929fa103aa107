#pragma once

#include <cstdint>

#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Tavro {

struct ToonStyleSettings;

// What one composite execution is asked to do, as the push constants are built from it.
struct SceneCompositeStateInputs {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool globalIllumination = false;
    float diffuseIntensity = 0.0f;
    std::uint32_t globalIlluminationDebugView = 0;  // as read from the environment
    bool ambientOcclusion = false;
    std::uint32_t ambientOcclusionDebugView = 0;
    bool reflections = false;
    float reflectionStrength = 0.0f;
    std::uint32_t reflectionDebugView = 0;
    bool outline = false;
    const ToonStyleSettings* toon = nullptr;  // null: the toon fields stay 0
    SceneColorEncoding encoding{};
};

// The debug views only count while their effect is on; the outline width is given at 1080 lines and
// scales with the smaller side of the output.
CompositeState BuildSceneCompositeState(const SceneCompositeStateInputs& inputs);

// A strictly decimal unsigned number that fits 32 bits, else 0 (null and empty included).
std::uint32_t ParseGlobalIlluminationDebugView(const char* text);
// "TAVRO_GRAPHICS_GI_DEBUG" through the parse above.
std::uint32_t GlobalIlluminationDebugView();

}  // namespace Fast::Tavro
