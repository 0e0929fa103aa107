#pragma once

#include <cstdint>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

struct VulkanDisplayGraphInvocation;  // display/gfx_vulkan_pica_display_graph.h

// The display graph's steps over one invocation: its target-end work, plan input, stages, upscale,
// scanout or copy-path boundary and outcomes, and the display path's screen-resource invalidation.
struct VulkanDisplayGraphSteps {
    using GpuTextureCopySourceImport = GfxRenderingAPIVulkan::GpuTextureCopySourceImport;
    using NativePicaDisplayImage = GfxRenderingAPIVulkan::NativePicaDisplayImage;
    using NativePicaTargetEndDispatch = GfxRenderingAPIVulkan::NativePicaTargetEndDispatch;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;

    static void DestroyNativePicaScanoutPipelines(GfxRenderingAPIVulkan& r);
    static void CopyNativePicaTargetToDisplayImage(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                   NativePicaDisplayImage& image, std::uint32_t outputAddress,
                                                   const Tavro::PicaDisplayTransferPlan& plan);
    static void RunNativePicaTargetEndWork(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                           std::uint64_t drawIdentity);
    static Tavro::DisplayEffectPlanInput BuildDisplayGraphPlanInput(const GfxRenderingAPIVulkan& r,
                                                                    const VulkanDisplayGraphInvocation& run);
    static bool FinishNativePicaCopyComposition(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void ScanOutNativePicaDisplayGraph(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RecordDisplayGraphOutcomes(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RecordDisplayGraphGuideBarriers(GfxRenderingAPIVulkan& r, const Tavro::PicaGuideBarrierSet& barriers,
                                                VulkanDisplayGraphInvocation& run);
    static void ReturnDisplayGraphGuides(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void TransitionCopyPathTargetColor(VulkanDisplayGraphInvocation& run, bool toShaderRead);
    // The display graph's stages (display/gfx_vulkan_pica_display_scene_effects.cpp,
    // display/gfx_vulkan_pica_display_composite.cpp and the working-colour and scene-composite stage files).
    static void RunDisplayGraphStages(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphStage(GfxRenderingAPIVulkan& r, Tavro::DisplayEffectPass pass,
                                     VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphGlobalIllumination(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphMotion(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    // The depth and reflection stages (display/gfx_vulkan_pica_display_depth_effects.cpp).
    static void RunDisplayGraphAmbientOcclusion(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphHiZ(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static bool DisplayGraphReflectionsCanRun(const VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphReflections(
        GfxRenderingAPIVulkan& r,
        VulkanDisplayGraphInvocation& run);  // display/gfx_vulkan_pica_display_reflections.cpp
    static void RunDisplayGraphTemporalAa(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphWorkingColor(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphComposite(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphSmaa(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphTemporalUpscaler(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphNis(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static bool DisplayGraphUpscalerReuse(const GfxRenderingAPIVulkan& r, const VulkanDisplayGraphInvocation& run);
    static void BindDisplayGraphUpscaled(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run,
                                         Tavro::DisplayEffectPass stage, bool reused);
    static void RecordDisplayGraphUpscale(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run,
                                          Tavro::DisplayEffectPass stage);
    static void RebindDisplayGraphComposite(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphUpscalerFallback(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static Renderer3ds::PicaScanoutFacts DisplayGraphScanoutFacts(const GfxRenderingAPIVulkan& r,
                                                                  const VulkanDisplayGraphInvocation& run);
    static Tavro::ReflectionMode DisplayGraphReflectionMode(GfxRenderingAPIVulkan& r,
                                                            const VulkanDisplayGraphInvocation& run);
    // Every pass and provider drops its screen-sized images, the surfaces they published are retired and
    // every temporal history is cleared.
    static void InvalidateEffectScreenResources(GfxRenderingAPIVulkan& r);
};

}  // namespace Fast
