#pragma once

#include <cstdint>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The raw-copy encoder's device objects: the R32_UINT word image, its read-back buffer, the scratch
// sampler and the compute pipeline with its set; grown on demand, destroyed at shutdown.
class VulkanRawCopyEncodeResources {
public:
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;

    VkImage mRawCopyEncodeImage = VK_NULL_HANDLE;
    VkDeviceMemory mRawCopyEncodeMemory = VK_NULL_HANDLE;
    VkImageView mRawCopyEncodeView = VK_NULL_HANDLE;
    std::uint64_t mRawCopyEncodeCapacity = 0;  // bytes
    std::uint32_t mRawCopyEncodeWidth = 0;     // the row stride in words
    std::uint32_t mRawCopyEncodeHeight = 0;
    BufferAllocation mRawCopyReadback;
    bool mRawCopyReadbackCoherent = false;
    VkSampler mRawCopySampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout mRawCopyEncodeSetLayout = VK_NULL_HANDLE;
    VkDescriptorPool mRawCopyEncodePool = VK_NULL_HANDLE;
    VkDescriptorSet mRawCopyEncodeSet = VK_NULL_HANDLE;
    VkPipelineLayout mRawCopyEncodePipelineLayout = VK_NULL_HANDLE;
    VkPipeline mRawCopyEncodePipeline = VK_NULL_HANDLE;
};

}  // namespace Fast
