/*
 * Draws one caller-supplied callback into fresh colour and depth targets and hands the colour
 * texels back to the test. DrawIntoClearedTarget runs the whole sequence: create both images, move
 * them to their attachment layouts, clear them as rendering begins, call back, read the colour and
 * destroy everything. The depth helpers are its separate steps and share the DepthTarget handles.
 * The layout change has to be recorded before rendering begins, because the attachment description
 * names the layout the barrier produces.
 */
#pragma once

// The depth attachment the grass pass tests draw against with dynamic rendering: a D32 image with
// its memory and view, its move to the attachment layout, and one draw into a cleared colour
// target with a cleared depth read back.

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tavro_test/vulkan_test_context.h"

namespace grass_test {

// Plain handles with no destructor: whoever creates one passes it to DestroyDepthTarget, and a
// copy refers to the same Vulkan objects.
struct DepthTarget {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Failures are reported with EXPECT because gtest's ASSERT macros need a function returning void.
inline DepthTarget CreateDepthTarget(tavro_test::VulkanTestContext& context, std::uint32_t size) {
    VkDevice device = context.Device();
    DepthTarget depth;
    // Zero initialisation also chooses optimal tiling, exclusive sharing and an undefined initial
    // layout.
    VkImageCreateInfo depthInfo{};
    depthInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    depthInfo.imageType = VK_IMAGE_TYPE_2D;
    depthInfo.format = VK_FORMAT_D32_SFLOAT;
    depthInfo.extent = {size, size, 1};
    depthInfo.mipLevels = 1;
    depthInfo.arrayLayers = 1;
    depthInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    depthInfo.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    EXPECT_EQ(vkCreateImage(device, &depthInfo, nullptr, &depth.image), VK_SUCCESS);
    VkMemoryRequirements requirements{};
    // The driver decides the size and the allowed memory types, so neither can be worked out from
    // size * size * 4.
    vkGetImageMemoryRequirements(device, depth.image, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = context.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    EXPECT_EQ(vkAllocateMemory(device, &allocate, nullptr, &depth.memory), VK_SUCCESS);
    // The image needs its memory bound before a view of it may be created.
    vkBindImageMemory(device, depth.image, depth.memory, 0);
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = depth.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = VK_FORMAT_D32_SFLOAT;
    viewInfo.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    EXPECT_EQ(vkCreateImageView(device, &viewInfo, nullptr, &depth.view), VK_SUCCESS);
    return depth;
}

// The view goes before its image and the image before its memory. The GPU must have finished with
// all three. Clearing the handles makes a second call harmless, since Vulkan ignores null handles
// here.
inline void DestroyDepthTarget(VkDevice device, DepthTarget& depth) {
    vkDestroyImageView(device, depth.view, nullptr);
    vkDestroyImage(device, depth.image, nullptr);
    vkFreeMemory(device, depth.memory, nullptr);
    depth = {};
}

// From undefined to the attachment layout, ready before the fragment tests.
inline void TransitionDepthToAttachment(VkCommandBuffer cb, VkImage depth) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // An undefined old layout lets the driver discard the contents, which costs nothing because
    // the attachment is cleared on load.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = depth;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    // Depth may be read and written in either the early or the late tests, so the barrier has to
    // cover both stages.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

// The depth attachment cleared to 1 and not kept.
inline VkRenderingAttachmentInfo ClearedDepthAttachment(VkImageView view) {
    VkRenderingAttachmentInfo depthAttachment{};
    depthAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depthAttachment.imageView = view;
    depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // 1 is the far end of the depth range, so a less-than test passes for anything nearer.
    depthAttachment.clearValue.depthStencil = {1.0f, 0};
    return depthAttachment;
}

// Records `draw` inside dynamic rendering over a cleared size x size RGBA8 colour target and a
// cleared depth attachment; the colour target's texels read back. `draw` tells whether it drew.
inline std::vector<std::uint8_t> DrawIntoClearedTarget(tavro_test::VulkanTestContext& context, std::uint32_t size,
                                                       const std::function<bool(VkCommandBuffer)>& draw, bool& drew) {
    tavro_test::VulkanTestImage target =
        context.CreateImage(size, size, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    DepthTarget depth = CreateDepthTarget(context, size);
    context.Submit([&](VkCommandBuffer cb) {
        tavro_test::VulkanTestContext::TransitionImage(cb, target.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        TransitionDepthToAttachment(cb, depth.image);
        // The clear value stays zero, so untouched texels read back as transparent black and any
        // non-zero byte comes from the draw.
        VkRenderingAttachmentInfo colour{};
        colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        colour.imageView = target.view;
        colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // Unlike the depth, the colour has to be stored, because it is read after rendering ends.
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        const VkRenderingAttachmentInfo depthAttachment = ClearedDepthAttachment(depth.view);
        VkRenderingInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
        rendering.renderArea = {{0, 0}, {size, size}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &colour;
        rendering.pDepthAttachment = &depthAttachment;
        vkCmdBeginRendering(cb, &rendering);
        // The callback runs inside the rendering instance, so it must not begin another one or
        // record copies. Its result reaches the caller through the captured reference.
        drew = draw(cb);
        vkCmdEndRendering(cb);
    });
    // The layout named here must be the one rendering left the image in.
    std::vector<std::uint8_t> texels = context.ReadImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    DestroyDepthTarget(context.Device(), depth);
    context.DestroyImage(target);
    return texels;
}

}  // namespace grass_test
