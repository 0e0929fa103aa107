#pragma once

#include <array>
#include <cstdint>
#include <utility>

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
// Two timestamps per scope: begin at 2 x scope, end right after it.
inline constexpr std::uint32_t kGpuProfileQueriesPerSlot = kGpuProfileScopeCount * 2;

// Timeline mark names of each scope's begin and of the gap after its end; string literals, so a
// mark may keep the pointer until its slot is read back.
inline constexpr std::array<const char*, kGpuProfileScopeCount> kScopeBeginLabels = {
    "frame",
    "native_pica",
    "toon_raster",
    "grass",
    "ambient_occlusion",
    "depth_preparation",
    "reflection",
    "motion_vectors",
    "scene_composite",
    "anti_aliasing",
    "upscaler",
    "display_transfer",
    "scanout",
    "overlay",
    "global_illumination",
    "grass_compaction",
    "grass_blades",
    "grass_shadows",
    "grass_lighting",
};

inline constexpr std::array<const char*, kGpuProfileScopeCount> kScopeEndLabels = {
    "after frame",
    "after native_pica",
    "after toon_raster",
    "after grass",
    "after ambient_occlusion",
    "after depth_preparation",
    "after reflection",
    "after motion_vectors",
    "after scene_composite",
    "after anti_aliasing",
    "after upscaler",
    "after display_transfer",
    "after scanout",
    "after overlay",
    "after global_illumination",
    "after grass_compaction",
    "after grass_blades",
    "after grass_shadows",
    "after grass_lighting",
};

// The scope's begin and end query indices inside a frame slot. No range check.
constexpr std::pair<std::uint32_t, std::uint32_t> GpuProfileQueries(GpuProfileScope scope) {
    const std::uint32_t begin = 2u * static_cast<std::uint32_t>(scope);
    return {begin, begin + 1u};
}

}  // namespace Fast::Tavro
