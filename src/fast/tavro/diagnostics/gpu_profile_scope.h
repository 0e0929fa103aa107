#pragma once

#include <cstdint>

namespace Fast::Tavro {

// The stages of a frame the GPU profiler can time; the order fixes their query indices.
enum class GpuProfileScope : std::uint8_t {
    Frame = 0,
    NativePica = 1,
    ToonRaster = 2,
    Grass = 3,
    AmbientOcclusion = 4,
    DepthPreparation = 5,
    Reflection = 6,
    MotionVectors = 7,
    SceneComposite = 8,
    AntiAliasing = 9,
    Upscaler = 10,
    DisplayTransfer = 11,
    Scanout = 12,
    Overlay = 13,
    GlobalIllumination = 14,
    GrassCompaction = 15,
    GrassBlades = 16,
    GrassShadows = 17,
    GrassLighting = 18,
};

inline constexpr std::uint32_t kGpuProfileScopeCount = 19;

}  // namespace Fast::Tavro
