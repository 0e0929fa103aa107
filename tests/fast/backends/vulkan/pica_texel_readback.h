#pragma once

// Texel (0, 0) of one single-sample image of a native PICA target, fetched by a compute shader on a
// one-off command buffer of the renderer.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "pica_compute_readback.h"

namespace pica_texel_readback {

struct TexelSource {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;  // of the aspect that is read
    VkImageLayout layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;  // where it rests, and returns to
    VkImageAspectFlags aspects = VK_IMAGE_ASPECT_COLOR_BIT;  // of the layout transitions
    bool integer = false;
};

inline constexpr const char* kFloatReadGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D image_in;
layout(set = 0, binding = 1) buffer Result { uvec4 texel; };
void main() { texel = floatBitsToUint(texelFetch(image_in, ivec2(0), 0)); }
)";
inline constexpr const char* kUintReadGlsl = R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform usampler2D image_in;
layout(set = 0, binding = 1) buffer Result { uvec4 texel; };
void main() { texel = texelFetch(image_in, ivec2(0), 0); }
)";

inline void Transition(VkCommandBuffer commands, const TexelSource& source, VkImageLayout from, VkImageLayout to) {
    if (from == to) return;
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = source.image;
    barrier.subresourceRange = {source.aspects, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

// Raw 32-bit words of the texel: float bits for float and normalised formats.
template <typename Access>
std::array<std::uint32_t, 4> ReadTexel(Fast::GfxRenderingAPIVulkan& renderer, const TexelSource& source) {
    // Images resting in the general layout are sampled there.
    const VkImageLayout sampled = source.layout == VK_IMAGE_LAYOUT_GENERAL ? VK_IMAGE_LAYOUT_GENERAL
                                  : (source.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0
                                      ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                      : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const std::array<vulkan_backend_test::ComputeReadbackImage, 1> images{{{source.view, sampled}}};
    const std::vector<std::uint32_t> words = vulkan_backend_test::RunComputeReadback<Access>(
        renderer, source.integer ? kUintReadGlsl : kFloatReadGlsl, images, 4, {},
        [&](VkCommandBuffer commands) { Transition(commands, source, source.layout, sampled); },
        [&](VkCommandBuffer commands) { Transition(commands, source, sampled, source.layout); });
    std::array<std::uint32_t, 4> texel{};
    std::memcpy(texel.data(), words.data(), sizeof(texel));
    return texel;
}

}  // namespace pica_texel_readback
