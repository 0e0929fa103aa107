#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace Tavro {
struct PicaDynamicRenderingTarget;
}  // namespace Tavro

// The render targets' own steps over the backend's state: target images and contents, native passes and their bring-up,
// guide and shadow clears.
struct VulkanPicaTargetSteps {
    using NativePicaRenderTargetKey = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;

    static void InitializeNativePicaPasses(VulkanPicaTargetState& targets, const VulkanDeviceCore& core,
                                           const VulkanAdapterFacts& adapter, Tavro::NriInteropContext& interop,
                                           VkFormat depthFormat);
    static void ShutdownNativePicaPasses(VulkanPicaTargetState& targets);
    // The grass and world-debug-line passes draw inside native passes: made again with every pass change.
    static void InitializeNativePicaScenePasses(GfxRenderingAPIVulkan& r, const char* grassUnavailable);
    // The one call that readies a target's attachments for the frame; gives the requirements.
    static std::uint8_t PrepareNativePicaPassAttachments(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target);
    static void CreateNativePicaTargetImages(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target);
    static void CreateNativePicaTargetViewsAndFramebuffer(VkDevice device, const VulkanPicaTargetState& targets,
                                                          VkFormat depthFormat, NativePicaRenderTarget& target);
    static void InitializeNativePicaTargetContents(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target);
    static void DestroyAllNativePicaRenderTargets(GfxRenderingAPIVulkan& r);
    static void DestroyNativePicaRenderPasses(VkDevice device, VulkanPicaTargetState& targets);
    static void InitializeNativePicaOwners(VulkanPicaTargetState& targetState, VulkanDisplayPathState& displayPath,
                                           VulkanPicaTextureCache& textureCache, const VulkanDeviceCore& core,
                                           Tavro::NriInteropContext& interop);
    static void ShutdownNativePicaOwners(VulkanPicaTargetState& targets, VulkanDisplayPathState& display,
                                         VulkanPicaTextureCache& textures);
    // Screen-sized effect resources and every temporal history, dropped whenever the targets go.
    static void InvalidateNativePicaEffectState(GfxRenderingAPIVulkan& r);
    static void ClearNativePicaGuideImages(GfxRenderingAPIVulkan& r,
                                           std::span<Renderer3ds::NativePicaImageSlot* const> images,
                                           std::span<const VkClearColorValue> clears);
    // Outside the pass, from and back to fragment-shader storage access.
    static void ClearNativePicaShadowStorage(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                             std::uint32_t value);
    static void InitializeNativePicaMemoryFillClears(VulkanPicaTargetState& targets, Tavro::NriInteropContext& interop);
    static Tavro::PicaDynamicRenderingTarget NativePicaDynamicRenderingTarget(const GfxRenderingAPIVulkan& r,
                                                                              const NativePicaRenderTarget& target,
                                                                              std::uint8_t requirements);
    // The held fills as the scope's load-op clears.
    static void SetNativePicaLoadClears(Tavro::PicaDynamicRenderingTarget& rendering,
                                        const Renderer3ds::PicaHeldAttachmentClear& held);
    static NativePicaRenderTargetKey NativePicaTargetKey(const GfxRenderingAPIVulkan& r,
                                                         const Renderer3ds::PicaDrawView& view);
};

}  // namespace Fast
