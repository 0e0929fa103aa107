#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

struct FrameDeviceFacts;

struct VulkanAppliedPresentation;

// Frame start's and frame end's own steps over the backend's state: acquisition, recording start, slot retirement,
// present and the presentation-settings transaction.
struct VulkanFrameSteps {
    using AppliedPresentation = VulkanAppliedPresentation;
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;
    using FrameResources = GfxRenderingAPIVulkan::FrameResources;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // False when the frame is to be skipped.
    static bool AcquireFrameImage(GfxRenderingAPIVulkan& r, bool* nriAcquired);
    static void ApplyFramePresentationRequest(GfxRenderingAPIVulkan& r);
    static void BeginFrameRecording(GfxRenderingAPIVulkan& r);
    static void PresentFrame(GfxRenderingAPIVulkan& r, bool* nriPresented);
    static void ChangePresentationWindow(GfxRenderingAPIVulkan& r, const AppliedPresentation& target,
                                         bool injectedFailureTest);
    static void RecordPresentationState(TavroVulkanDiagnostics& diagnostics,
                                        const VulkanPresentationState& presentation,
                                        const VulkanSwapchainState& swapchain);
    static void RetireSlotResources(GfxRenderingAPIVulkan& r, std::uint32_t slot);
    static void TakePresentWorkerReports(GfxRenderingAPIVulkan& r);
    // Destroys what waits for a slot's fence; the device must be idle.
    static void ReleaseFrameRetirements(GfxRenderingAPIVulkan& r);
    static FrameDeviceFacts FrameSettingsDeviceFacts(const VulkanAdapterFacts& adapter,
                                                     const VulkanEffectPasses& passes);
    static void ReportResidentCounts(const VulkanFrameRecording& frameRecording,
                                     const VulkanPicaTextureCache& textureCache,
                                     const VulkanPicaPipelineTables& pipelineTables,
                                     const VulkanPicaSceneState& sceneState, const VulkanLegacyDrawState& legacyState,
                                     const char* when);
};

}  // namespace Fast
