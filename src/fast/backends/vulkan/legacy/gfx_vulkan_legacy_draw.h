#pragma once

// The pure rules of the legacy drawing interface: the matrix a draw pushes, the stored transform, the
// stride-mismatch text and the nearest sampling of a swap-chain read-back. No Vulkan, no state.

#include <cstdint>
#include <span>
#include <string>

#include "fast/temporal_jitter.h"

namespace Fast {

// What decides whether a draw's transform is jittered.
struct LegacyJitterInputs {
    bool temporalAa = false;
    bool depthTest = false;
    bool depthEncodePassActive = false;
};

// The jittered matrix only with temporal anti-aliasing on, the depth test on, no depth-encode pass and
// a perspective transform; otherwise the transform unchanged.
Tavro::ClipMatrix LegacyDrawPushMatrix(const Tavro::ClipMatrix& transform, const LegacyJitterInputs& inputs,
                                       const Tavro::TemporalJitter& jitter, float viewportWidth,
                                       float viewportHeight);

// The caller's element 4r + c becomes element 4c + r.
Tavro::ClipMatrix TransposeLegacyTransform(const float* m16);

std::string LegacyStrideMismatchMessage(std::uint32_t draw, std::uint64_t id0, std::uint64_t id1,
                                        std::uint64_t packedFloats, std::uint64_t pipelineFloats);

// Four bytes a pixel, rows top to bottom; `bgra` names the source's channel order.
struct ReadbackImage {
    std::span<const std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bgra = false;
};

// Nearest sampling of the image into width x height outputs. Both throw std::runtime_error
// ("invalid framebuffer readback extent") for an empty or short image.
void SampleReadbackRgba5551(const ReadbackImage& image, std::uint32_t width, std::uint32_t height,
                            std::uint16_t* out);
void SampleReadbackRgb8(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out);

}  // namespace Fast
