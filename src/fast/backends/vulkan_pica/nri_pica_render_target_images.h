#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>

#include "fast/backends/vulkan_pica/pica_guide_attachments.h"

namespace Fast::Tavro {

// Image usage of each image of a set (VkImageUsageFlags): owners create with it, passes wrap with it.
inline constexpr std::uint32_t kNriPicaColorUsage = 0x17;   // transfer src and dst, sampled, colour attachment
inline constexpr std::uint32_t kNriPicaGuideUsage = 0x16;   // transfer dst, sampled, colour attachment
inline constexpr std::uint32_t kNriPicaShadowUsage = 0x0E;  // transfer dst, sampled, storage
inline constexpr std::uint32_t kNriPicaDepthUsage = 0x26;   // transfer dst, sampled, depth-stencil attachment
inline constexpr std::uint32_t kNriPicaMsaaColorUsage = 0x12;
inline constexpr std::uint32_t kNriPicaMsaaDepthUsage = 0x22;

struct NriPicaRenderTargetDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    Renderer3ds::PicaAttachmentRequirements guides = 0;  // non-zero: the six base guides
};

// The image set of one target, in creation order; absent images are null.
struct NriPicaRenderTargetImages {
    VkImage color = VK_NULL_HANDLE;
    std::array<VkImage, 6> guides{};  // normal, material, rigid motion, ambient, fog, outline geometry
    VkImage shadow_storage = VK_NULL_HANDLE;
    VkImage depth = VK_NULL_HANDLE;
    VkImage msaa_color = VK_NULL_HANDLE;
    std::array<VkImage, 6> msaa_guides{};
    VkImage msaa_depth = VK_NULL_HANDLE;

    std::array<VkImage, 17> Handles() const;
};

std::uint32_t CountNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images);

bool ValidateNriPicaRenderTargetImages(const NriPicaRenderTargetImages& images, VkSampleCountFlagBits samples,
                                       Renderer3ds::PicaAttachmentRequirements guides);

}  // namespace Fast::Tavro
