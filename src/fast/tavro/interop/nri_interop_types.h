#pragma once

#include <cstdint>

#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

// A request for an image the context creates. Of the usage bits, sampled (0x4), storage (0x8), colour
// attachment (0x10), depth-stencil attachment (0x20) and input attachment (0x80) count.
struct NriOwnedTexture2DDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;  // VkFormat
    std::uint32_t usage = 0;   // VkImageUsageFlags
    std::uint32_t mipCount = 1;
    std::uint32_t layerCount = 1;
    std::uint32_t samples = 1;  // VkSampleCountFlagBits
    bool cube = false;
};

// Native handles of a created image and its views; null when not requested or on failure.
struct NriOwnedTexture2D {
    VkImage_T* image = nullptr;
    VkImageView_T* sampledView = nullptr;
    VkImageView_T* storageView = nullptr;
    VkImageView_T* colorAttachmentView = nullptr;
    VkImageView_T* depthAttachmentView = nullptr;
};

// The memory of the textures and buffers the device's render-interface layer made and has not destroyed.
struct NriDeviceMemory {
    std::uint64_t allocations = 0;
    std::uint64_t bytes = 0;
};

// Source stages derived from the before state alone.
inline constexpr std::uint32_t kNriDerivedSourceStages = 0x7FFFFFFF;

struct NriTextureTransitionDesc {
    VkImage_T* image = nullptr;
    ResourceTransition transition;
    std::uint32_t mipOffset = 0;
    std::uint32_t mipCount = 0;  // 0: every mip from the offset on
    std::uint32_t sourceStageMask = kNriDerivedSourceStages;  // NRI stage bits
};

}  // namespace Fast::Tavro
