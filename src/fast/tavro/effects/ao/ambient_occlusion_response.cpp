/*
 * Computes on the CPU how much ambient occlusion a surface shows, by fading a visibility towards 1
 * as its response or coverage falls. Inputs are tested for finiteness before they are clamped,
 * because std::clamp passes a NaN through. The functions keep no state.
 */
#include "fast/tavro/effects/ao/ambient_occlusion_response.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

namespace {

float Saturate(float value) { return std::clamp(value, 0.0f, 1.0f); }

float Mix(float a, float b, float t) { return a + (b - a) * t; }

float Response(float alpha) { return std::isfinite(alpha) ? Saturate(alpha * 2.0f - 1.0f) : 1.0f; }

}  // namespace

// Maps 0, 0.5 and 1 to 0.5, 0.75 and 1, which Decode turns back.
float EncodeAmbientOcclusionResponse(float response) {
    return std::isfinite(response) ? 0.5f + 0.5f * Saturate(response) : 1.0f;
}

float DecodeAmbientOcclusionResponse(float alpha) {
    return std::isfinite(alpha) ? Saturate(2.0f * Saturate(alpha) - 1.0f) : 1.0f;
}

float ResolveAmbientOcclusionVisibility(float visibility, float alpha) {
    if (!std::isfinite(visibility)) {
        return 1.0f;
    }
    // Visibility 0.4 with alpha 0.75 has response 0.5 and gives 0.7.
    return Mix(1.0f, Saturate(visibility), Response(alpha));
}

std::array<float, 3> ResolveAmbientOcclusionVisibilityRgb(float visibility, float alpha,
                                                          const std::array<float, 4>& ambient_guide) {
    if (!std::isfinite(visibility)) {
        return {1.0f, 1.0f, 1.0f};
    }
    const float fallback = Response(alpha);
    const bool per_channel = ambient_guide[3] >= 0.5f;
    std::array<float, 3> result{};
    for (int c = 0; c < 3; ++c) {
        const float channel = ambient_guide[c];
        // A channel that is not finite falls back alone; the other two keep their guide values.
        const float response = per_channel && std::isfinite(channel) ? Saturate(channel) : fallback;
        result[c] = Mix(1.0f, Saturate(visibility), response);
    }
    return result;
}

float ResolveSceneAmbientOcclusionVisibility(float visibility, float coverage) {
    if (!std::isfinite(visibility) || !std::isfinite(coverage)) {
        return 1.0f;
    }
    return Mix(1.0f, Saturate(visibility), Saturate(coverage));
}

}  // namespace Fast::Tavro
