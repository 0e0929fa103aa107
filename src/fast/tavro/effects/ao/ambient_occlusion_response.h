#pragma once

#include <array>

namespace Fast::Tavro {

// How strongly a surface takes ambient occlusion (0 to 1) travels in the normal guide's alpha as
// 0.5 + 0.5 x response, so an alpha at or below 0.5 (a guide written without it) means none. These are
// the CPU forms of the GLSL in AmbientOcclusionCompositeShaderLibrary; a value that is not finite
// falls back to the safe end (response 1, visibility 1) instead of spreading.

float EncodeAmbientOcclusionResponse(float response);
float DecodeAmbientOcclusionResponse(float alpha);

// mix(1, visibility, response(alpha)).
float ResolveAmbientOcclusionVisibility(float visibility, float alpha);
// Per channel: the ambient guide's rgb as the response when its alpha is at least 0.5, else the
// normal guide alpha's response.
std::array<float, 3> ResolveAmbientOcclusionVisibilityRgb(float visibility, float alpha,
                                                          const std::array<float, 4>& ambient_guide);
// mix(1, visibility, coverage): what the scanout and the scene composite apply.
float ResolveSceneAmbientOcclusionVisibility(float visibility, float coverage);

}  // namespace Fast::Tavro
