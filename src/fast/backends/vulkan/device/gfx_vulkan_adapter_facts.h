#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Fast {

// What device selection and creation learnt of the adapter: its identity, the features and limits
// enabled, the queue facts the diagnostics report and the facts that decide the presentation path.
// Written while the device comes up; read by everything after.
struct VulkanAdapterFacts {
    std::uint32_t mAdapterCount = 0;
    std::uint32_t mAdapterIndex = 0;
    std::uint32_t mVendorId = 0;
    std::uint32_t mDeviceId = 0;
    bool mSynchronization2Enabled = false;
    bool mDynamicRenderingEnabled = false;
    bool mPipelineLibrariesEnabled = false;
    bool mPipelineLibrariesExplicit = false;
    bool mIndependentResolveNone = false;
    bool mGeometryShaderSupported = false;
    VkSampleCountFlags mSupportedSampleCounts = VK_SAMPLE_COUNT_1_BIT;
    VkResolveModeFlagBits mDepthResolveMode = VK_RESOLVE_MODE_NONE;
    // The queue facts the logical device was created with (diagnostics).
    std::uint32_t mGraphicsFamilyQueueCount = 0;
    std::uint32_t mRequestedGraphicsQueueCount = 0;
    std::uint32_t mPresentQueueIndex = 0;

    // The surface instance extensions the instance was created with, for the interop context.
    std::vector<const char*> mSurfaceInstanceExtensions;

    // Presentation path: the device facts that decide it.
    bool mNisCapable = false;
    bool mFsrCapable = false;
    bool mSurfaceCapabilities2 = false;
    bool mNriSwapchainQueueEligible = false;
    bool mNgxAvailable = false;
    std::string mNgxUnavailableReason;

    // Device limits taken by device selection.
    std::uint64_t mStorageBufferAlignment = 16;
    std::uint64_t mUniformBufferAlignment = 16;
};

}  // namespace Fast
