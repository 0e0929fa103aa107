#pragma once

// Upright, jitter-free guides for temporal upscalers: the rules on the CPU and the shaders that apply
// them on the GPU.

#include <array>
#include <cstdint>
#include <string>

namespace Fast::Tavro {

// Source texels [first, last] one output texel covers along one axis.
struct UpscalerGuideSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// At most four texels and never past the source; (0, 0) when either extent is 0.
UpscalerGuideSpan ResolveUpscalerGuideSpan(std::uint32_t pixel, std::uint32_t extent, std::uint32_t source_extent);

bool UpscalerGuidesNeedResample(std::uint32_t width, std::uint32_t height, std::uint32_t source_width,
                                std::uint32_t source_height);

// The jitter (pixels of the width x height grid) in pixels of the input grid.
std::array<float, 2> UpscalerJitterInInputPixels(std::array<float, 2> jitter, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t input_width,
                                                 std::uint32_t input_height);

// a - b per component: the current minus the previous jitter.
std::array<float, 2> UpscalerMotionJitterCorrection(std::array<float, 2> a, std::array<float, 2> b);

// Motion (x, y, disocclusion, reactive) with the correction added to x and y unless disoccluded.
std::array<float, 4> UpscalerMotionWithoutJitter(std::array<float, 4> motion, std::array<float, 2> correction);

// Push constants of the two orientation shaders.
struct OrientationState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t source_extent[2] = {0, 0};
    std::uint32_t flip_y = 0;
};
static_assert(sizeof(OrientationState) == 20);

// Push constants of the guide resample shader.
struct GuideState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t source_extent[2] = {0, 0};
    float motion_correction[2] = {0.0f, 0.0f};
};
static_assert(sizeof(GuideState) == 24);

// GLSL 450 compute shaders. Input: the rotated surface's colour, depth, motion and reactive made
// upright. Output: the upscaled upright colour turned back onto the surface. Guide resample: depth,
// motion and reactive brought to the upscaler's input extent.
std::string BuildUpscalerUprightInputShader();
std::string BuildUpscalerUprightOutputShader();
std::string BuildUpscalerGuideResampleShader();

}  // namespace Fast::Tavro
