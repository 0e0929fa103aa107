#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_calibration_trace.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"

namespace Fast {

struct NativePicaPipelineCounters;

struct GfxRenderingAPIVulkan::NativePicaDrawCounters {
    std::uint32_t draws = 0;  // recorded draws; an outlined draw counts twice
    std::uint32_t sceneDepthWrites = 0;
    std::uint32_t projectedShadowSkips = 0;  // counted while the calibration trace captures
};

// The draw path's own state: the shader pipeline cache, the stage counters and timings, the material
// runtime, the per-slot surface-lighting blocks, the lighting view cache, the draw counters, the
// distance-field try and the surface calibration trace.
class VulkanPicaDrawState {
public:
    using NativePicaDrawCounters = GfxRenderingAPIVulkan::NativePicaDrawCounters;

    Renderer3ds::PicaSurfaceCalibrationTrace mSurfaceCalibrationTrace =
        Renderer3ds::PicaSurfaceCalibrationTrace::FromEnvironment();

    bool mSceneDistanceFieldTried = false;  // the distance field service was initialised once

    Tavro::PicaShaderPipelineCache mPicaShaderPipelineCache;
    NativePicaTextureTimings mNativePicaDrawTextureTimings;  // the GPU-copy sampler's resolve and bind sums
    NativePicaProgramCounters mNativePicaDrawProgramCounters;
    NativePicaPipelineCounters mNativePicaDrawPipelineCounters;
    std::optional<bool> mNativePicaFragmentPrimitiveIds;  // asked of the device on first use
    NativePicaMaterialRuntime mNativePicaMaterialRuntime = NativePicaTexturePackMaterialRuntime();

    std::array<NativePicaSurfaceLightingMemory, 2> mNativePicaSurfaceLightingMemory{};

    PicaSurfaceLightingViewCache mPicaSurfaceLightingViewCache;
    std::chrono::steady_clock::time_point mNativePicaStartTime = std::chrono::steady_clock::now();

    NativePicaDrawCounters mNativePicaDrawCounters;
};

}  // namespace Fast
