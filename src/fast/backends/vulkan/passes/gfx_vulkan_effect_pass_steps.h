#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The effect passes' bring-up and teardown steps over the backend's state.
struct VulkanEffectPassSteps {
    // Effect passes: bring-up before the swap chain, capability publication, bring-up after it, and
    // the two teardown groups.
    static void InitializeEffectPasses(GfxRenderingAPIVulkan& r);
    static void InitializeSwapchainDependentPasses(GfxRenderingAPIVulkan& r);
    static void ShutdownEffectPasses(GfxRenderingAPIVulkan& r);
    static void InstallRecordedWorkBoundary(GfxRenderingAPIVulkan& r);
    static void PublishCapabilities(GfxRenderingAPIVulkan& r);
};

}  // namespace Fast
