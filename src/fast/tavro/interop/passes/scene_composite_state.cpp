/*
 * Turns the settings of one composite execution into the shader's push constants, and reads the
 * global illumination debug view from the environment, treating malformed text as 0.
 */
#include "fast/tavro/interop/passes/scene_composite_state.h"

#include <algorithm>
#include <cstdlib>

#include "fast/tavro/settings/toon_settings.h"

namespace Fast::Tavro {

CompositeState BuildSceneCompositeState(const SceneCompositeStateInputs& in) {
    CompositeState state;
    state.extent[0] = in.width;
    state.extent[1] = in.height;
    state.ambient_occlusion = in.ambientOcclusion ? 1u : 0u;
    state.reflections = in.reflections ? 1u : 0u;
    state.reflection_strength = in.reflectionStrength;
    state.reflection_debug = in.reflectionDebugView;
    state.outline = in.outline ? 1u : 0u;
    state.input_linear = in.encoding == SceneColorEncoding::Linear ? 1u : 0u;
    // An empty side gives 0 instead of a division by zero.
    state.inverse_size[0] = in.width != 0 ? 1.0f / static_cast<float>(in.width) : 0.0f;
    state.inverse_size[1] = in.height != 0 ? 1.0f / static_cast<float>(in.height) : 0.0f;
    if (in.toon != nullptr) {
        const ToonStyleSettings& toon = *in.toon;
        // A width setting of 1.5 stays 1.5 at 1920x1080 and becomes 2160 * 1.5 / 1080 = 3 at
        // 3840x2160.
        state.outline_width = static_cast<float>(std::min(in.width, in.height)) * toon.OutlineWidth / 1080.0f;
        state.outline_depth_sensitivity = toon.OutlineDepthSensitivity;
        state.outline_normal_sensitivity = toon.OutlineNormalSensitivity;
        state.outline_softness = toon.OutlineSoftness;
        state.outline_color = toon.OutlineTint;
        state.outline_opacity = toon.OutlineOpacity;
    }
    state.global_illumination = in.globalIllumination ? 1u : 0u;
    state.diffuse_intensity = in.diffuseIntensity;
    state.global_illumination_debug = in.globalIllumination ? in.globalIlluminationDebugView : 0u;
    state.ambient_occlusion_debug = in.ambientOcclusion ? in.ambientOcclusionDebugView : 0u;
    return state;
}

// Signs, spaces and trailing letters all make the result 0, so "12" gives 12 while "+12" and "12a"
// give 0.
std::uint32_t ParseGlobalIlluminationDebugView(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        // Checked after each digit, so the value is at most 32 bits wide before the next
        // multiplication and cannot overflow 64 bits. 4294967295 is accepted; 4294967296 gives 0.
        if (value > 0xFFFFFFFFull) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// The environment is read again on each call, so nothing is cached between frames.
std::uint32_t GlobalIlluminationDebugView() { return ParseGlobalIlluminationDebugView(std::getenv("TAVRO_GRAPHICS_GI_DEBUG")); }

}  // namespace Fast::Tavro
