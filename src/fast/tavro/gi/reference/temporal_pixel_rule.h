#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_shader_params.h"
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"
#include "fast/tavro/gi/reference/temporal_accumulator.h"

namespace Fast::Renderer::DiffuseGi {

// The constants of one accumulated frame in the rule's precision, in place of the kernel's block.
template <typename Real>
struct TemporalConstants {
    std::uint32_t width = 0, height = 0;
    bool reset = false, shading = false;
    std::int32_t radius = 1;
    std::uint32_t tile = 1;
    bool reconstruct = false, flow = true, ids = false;
    Real viewX[3] = {}, viewY[3] = {}, prevX[3] = {}, prevY[3] = {};
    Real rotation[9] = {}, translation[3] = {};
    Real motion[4] = {};  // scale x, scale y, jitter x, jitter y
    Real alphaMin = 0, varianceFrames = 0, exposure = 1, inverseAlphaMin = 0;
    Real changeLow = 0, changeHigh = 0, floorJ = 0, floorA = 0;
    Real sine = 0, depth = 0, cosn = 0, ratio = 0;
    Real movingFlow = 0, movingDepth = 0, movingConfidence = 0;
};

// From the frame, settings and plan in double precision.
TemporalConstants<double> TemporalConstantsF64(const TemporalFrame& frame, const TemporalSettings& settings,
                                               const TemporalHistoryState::Plan& plan);
// From the 32-bit parameter block, as the kernel reads it.
TemporalConstants<float> TemporalConstantsF32(const TemporalShaderParams& params);

// The arrays one frame reads and writes, all indexed by pixel; `previous` and `shading` may be null.
template <typename Real>
struct TemporalBuffers {
    const Real* depth = nullptr;
    const Real* normals = nullptr;
    const Real* raw = nullptr;
    const Real* motion = nullptr;
    const Real* previous = nullptr;
    const Real* shading = nullptr;
    const std::uint32_t* ids = nullptr;
    const Real* historyIn = nullptr;  // 16 per pixel
    const std::uint32_t* idsIn = nullptr;
    Real* historyOut = nullptr;
    std::uint32_t* idsOut = nullptr;
    TemporalPixel* pixels = nullptr;
};

// The temporal kernel's per-pixel rule for pixel (x, y).
template <typename Real>
void AccumulatePixel(const TemporalConstants<Real>& k, const TemporalBuffers<Real>& b, std::uint32_t x,
                     std::uint32_t y);

}  // namespace Fast::Renderer::DiffuseGi
