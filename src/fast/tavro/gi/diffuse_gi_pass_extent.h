#pragma once

#include <cstdint>
#include <utility>

#include "fast/tavro/gi/diffuse_gi_depth_camera.h"

namespace Fast::Renderer::DiffuseGi {

// The region the pass works on. With a work scale of 2 or 4 the buffers are the reduced work image and
// work pixel (i, j) stands for output pixel (workPhase + i * workScale, workPhase + j * workScale).
struct PassExtent {
    std::uint32_t bufferWidth = 0;
    std::uint32_t bufferHeight = 0;
    std::uint32_t viewportX = 0;
    std::uint32_t viewportY = 0;
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    std::uint32_t workScale = 0;
    std::uint32_t workPhase = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
};

// A static text: empty when the extent is usable, else the first failing check's message.
const char* ValidatePassExtent(const PassExtent& extent);

// A whole-buffer extent for an output of outputWidth x outputHeight; factors of 0 and 1 give a pass
// without work scale. Other factors are not restricted here (the validator refuses them).
PassExtent MakeWorkScaleExtent(std::uint32_t outputWidth, std::uint32_t outputHeight, std::uint32_t workScale);

// Width and height of the J and A images the pass writes.
std::pair<std::uint32_t, std::uint32_t> PassOutputExtent(const PassExtent& extent);

// The camera re-expressed for work pixels, so a work-pixel ray equals the ray of the output pixel it
// stands for; unchanged without a work scale.
DepthCamera WorkScaleCamera(const DepthCamera& camera, const PassExtent& extent);

// Factors taking a motion vector in output UV to work UV; (1, 1) without a work scale.
std::pair<double, double> WorkMotionScale(const PassExtent& extent);

}  // namespace Fast::Renderer::DiffuseGi
