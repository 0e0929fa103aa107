#pragma once

#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

enum class MaskMode : std::uint8_t {
    CentreRule = 0,
    Continuous = 1,  // exact angular intervals; double-precision gather only
};

// Radial candidate placement along a section side.
enum class RadialSchedule : std::uint8_t {
    EveryTexel = 0,
    Power = 1,
    M4 = 2,
};

// Per-pixel rotation and jitter sequence: mode 0 the fixed rotation, 1 the ordered tiled sequence,
// 2 a blue-noise mask.
struct RotationSequence {
    std::uint8_t mode = 0;
    std::uint32_t tileLog2 = 2;
    std::uint32_t cycle = 7;
    std::uint64_t frameIndex = 0;
};

// Every setting of one screen-space diffuse gather; a default-constructed record is the reference
// configuration.
struct GatherSettings {
    double radius = 1.0;
    double thickness = 0.5;
    std::uint32_t sections = 8;
    std::uint32_t sectors = 64;
    double rotation = 0.5;
    std::uint8_t radialSchedule = 0;  // a RadialSchedule value
    std::uint32_t candidatesPerSide = 16;
    double radialExponent = 2.0;
    double radialJitter = 0.5;
    MaskMode maskMode = MaskMode::CentreRule;
    std::uint8_t hiddenTest = 1;
    double selfTolerance = 0.002;
    double depthTolerance = 1e-5;
    std::uint8_t interleaveSides = 1;
    double chordEpsilon = 0.001;
    std::uint32_t threads = 1;
    RotationSequence rotationSequence;
    std::uint8_t perPixelRadialJitter = 0;
    std::uint8_t hierarchyFootprint = 0;
    std::uint8_t cache = 0;  // 0 texel radiance, 1 cell mean, 2 cell SH
    std::uint32_t footprintLevel = 4;
    double spacingScale = 1.0;
    std::uint8_t guiding = 0;
    std::uint8_t guideAccessibility = 0;
    std::uint8_t shadingNormals = 0;
    double ownSurfaceCosine = 0.9;
    double hardEdgeRatio = 0.5;
};

}  // namespace Fast::Renderer::DiffuseGi
