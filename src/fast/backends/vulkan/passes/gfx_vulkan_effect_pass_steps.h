#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The effect passes' bring-up and teardown steps over the backend's state.
struct VulkanEffectPassSteps {
    // Effect passes: bring-up before the swap chain, capability publication, bring-up after it, and
    // the two teardown groups.
    static void InitializeEffectPasses(VulkanEffectPasses& passes, const VulkanDeviceCore& core,
                                       Tavro::NriInteropContext& interop);
    static void InitializeSwapchainDependentPasses(GfxRenderingAPIVulkan& r);
    static void ShutdownEffectPasses(VulkanEffectPasses& passes);
    static void InstallRecordedWorkBoundary(GfxRenderingAPIVulkan& r);
    static void PublishCapabilities(const VulkanEffectPasses& effectPasses, Tavro::NriInteropContext& interop,
                                    const VulkanAdapterFacts& adapter, GfxWindowBackendSDL2& window);
};

}  // namespace Fast
