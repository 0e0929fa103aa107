#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/gi/reference/diffuse_gi_vector.h"

namespace Fast::Renderer::DiffuseGi {

// Temporal accumulation; the members hold the pass's defaults.
struct TemporalSettings {
    std::uint8_t enabled = 1;
    std::uint8_t reconstruct = 1;
    std::uint32_t tileLog2 = 2;
    double alphaMin = 0.03125;
    double varianceFrames = 4.0;
    double changeLow = 3.0;
    double changeHigh = 6.0;
    double changeFloorJ = 0.02;
    double changeFloorA = 0.01;
    double planeSine = 0.05;
    double planeDepth = 0.001;
    double normalCos = 0.9;
    double movingFlow = 0.25;
    double movingDepth = 0.05;
    double movingConfidence = 0.25;
    std::uint8_t exposurePolicy = 0;  // 1: any pre-exposure change resets; else rescale by the ratio
    std::uint32_t threads = 1;        // the CPU reference model only
    std::uint8_t shadingNormals = 0;
    double hardEdgeRatio = 0.5;
};

// The depth hierarchy. A value-initialised record builds SH sums of order 2 (the reference
// configuration); the runtime pass asks for 0.
struct HierarchySettings {
    std::uint32_t levels = 5;
    double planeTolerance = 0.001;
    double normalCosine = 0.9995;
    std::uint32_t shOrder = 2;
};

struct FilterSettings {
    std::uint32_t levels = 4;
    double luminanceSigma = 4.0;
    double relativeEpsilon = 0.01;
    double planeSine = 0.05;
    double planeDepth = 0.001;
    double normalCos = 0.9;
    std::uint32_t threads = 1;  // the CPU reference model only
    std::uint8_t shadingNormals = 0;
    double hardEdgeRatio = 0.5;
};

// Input of the filter stage; N = width * height, pixel index y * width + x. The pass fills only the
// extent and the camera map.
struct FilterInput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<double, 6> uvToRay{};
    std::vector<double> depth;           // N, 0 where no receiver
    std::vector<double> normals;         // 3N
    std::vector<double> illumination;    // 3N
    std::vector<double> accessibility;   // N
    std::vector<double> varianceJ;       // N
    std::vector<double> varianceA;       // N
    std::vector<double> shadingNormals;  // 3N or empty

    ~FilterInput();
};

// Row-major 3 x 3 rotation followed by a translation.
struct RigidTransform {
    std::array<double, 9> rotation{};
    std::array<double, 3> translation{};

    Vec3 Apply(const Vec3& v) const;
    Vec3 Rotate(const Vec3& v) const;
};

// Motion conventions of TemporalFrameState.
inline constexpr std::uint8_t kMotionCurrentToPrevious = 1;
inline constexpr std::uint8_t kMotionViewportFractions = 1;
inline constexpr std::uint8_t kJitterInMotion = 2;

// The scalars of one frame that the history decision and the temporal parameters need.
struct TemporalFrameState {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t frameIndex = 0;
    std::uint32_t viewId = 0;
    std::uint8_t reset = 0;
    std::uint8_t invalidateHistory = 0;
    double preExposure = 0.0;
    std::uint64_t transportKey = 0;
    std::array<double, 6> uvToRay{};
    std::array<double, 2> jitter{};
    RigidTransform currentToPrevious;
    std::uint8_t motionDirection = 0;
    std::uint8_t motionUnits = 0;
    std::uint8_t jitterInMotion = 0;
    std::uint8_t previousFromTransform = 0;
    std::uint8_t hasSurfaceIds = 0;
};

}  // namespace Fast::Renderer::DiffuseGi
