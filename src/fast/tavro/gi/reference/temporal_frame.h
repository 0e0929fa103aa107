#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"
#include "fast/tavro/gi/reference/pixel_gather.h"
#include "fast/tavro/gi/reference/prepared_geometry.h"

namespace Fast::Renderer::DiffuseGi {

// F64 computes in double precision; any other value selects single precision, widened into the results.
enum class Precision : std::uint8_t {
    F64 = 0,
    F32 = 1,
};

// One frame of the temporal reference model; N = width * height, pixel index y * width + x.
struct TemporalFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frameIndex = 0;  // carried, never read
    std::uint32_t viewId = 0;
    std::uint8_t reset = 0;
    std::uint8_t invalidateHistory = 0;
    double preExposure = 1.0;
    std::uint64_t transportKey = 0;
    std::vector<double> depth;    // N, 0 where no receiver
    std::vector<double> normals;  // 3N
    std::vector<double> raw;      // 4N: J.rgb, A
    std::array<double, 6> uvToRay{};
    std::array<double, 2> jitter{};
    RigidTransform currentToPrevious{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
    std::uint8_t motionDirection = kMotionCurrentToPrevious;
    std::uint8_t motionUnits = kMotionViewportFractions;
    std::uint8_t jitterInMotion = 1;
    std::vector<double> motion;  // 2N
    std::uint8_t previousFromTransform = 1;
    std::vector<double> previousPositions;  // 3N or empty
    std::vector<std::uint32_t> surfaceIds;  // N or empty; 0 = no identifier
    std::vector<double> shadingNormals;     // used only when it holds exactly 3N values
};

// Empty when the frame is valid, else the first failing check's message.
const char* ValidateTemporalFrame(const TemporalFrame& frame);
// The frame's scalars as the history decision reads them.
TemporalFrameState TemporalStateOf(const TemporalFrame& frame);
// A frame from one reference gather: extent and camera from the input, per-pixel data of the valid
// gathers; motion and the other per-frame fields are the caller's to fill.
TemporalFrame MakeTemporalFrame(const GatherInput& input, const PreparedGeometry& geometry,
                                const std::vector<PixelGather>& gathers);

}  // namespace Fast::Renderer::DiffuseGi
