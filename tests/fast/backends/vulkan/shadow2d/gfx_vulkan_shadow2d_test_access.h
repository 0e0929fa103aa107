/*
 * Lets tests look inside a GfxRenderingAPIVulkan and fetch the pixels of one of its offscreen
 * framebuffers. The accessors go straight to the backend's mShadow2d, mFrame, mLegacy and mCore
 * parts without checking them for null, so those parts must exist before a call. ReadTarget builds
 * on Find: it takes the record of a framebuffer, records its own commands to copy the image into a
 * mapped staging buffer, and restores the image layout before returning the words.
 */
#pragma once

// Reaches the shadow2d path's records, identifiers and saved draw state, and reads a target's words
// back through a buffer.

#include <cstring>
#include <vector>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

struct GfxRenderingAPIVulkanShadow2dTestAccess {
    using R = GfxRenderingAPIVulkan;
    using Record = R::OffscreenFramebufferRecord;

    // Looks the id up without inserting, so asking about an unknown framebuffer leaves the map
    // unchanged and yields null. The pointer refers to the live record inside the map and must not
    // be kept once that record is erased.
    static const Record* Find(R& r, int fb) {
        const auto found = r.mLegacy->mOffscreenFramebuffers.find(fb);
        return found != r.mLegacy->mOffscreenFramebuffers.end() ? &found->second : nullptr;
    }
    static int BoundTexture(R& r) { return r.mShadow2d->mBoundTexture; }
    static int Target(R& r) { return r.mShadow2d->mTarget; }
    static bool PassActive(R& r) { return r.mFrame->mShadowDepthEncodePassActive; }
    static bool FramePassOpen(R& r) { return r.mFrame->mLegacyRenderPassOpen; }
    static VkPipeline Pipeline(R& r) { return r.mShadow2d->mDepthEncodePipeline; }
    static VkRenderPass RenderPass(R& r) { return r.mShadow2d->mRenderPass; }
    // The slot indexes mRetired directly, so it has to be within that container's range.
    static std::size_t Retired(R& r, std::uint32_t slot) { return r.mShadow2d->mRetired[slot].size(); }
    // This and the next three accessors return references to the frame's stored state, so a test
    // can overwrite it as well as read it. The two flag accessors expose mStoredViewportValid and
    // mStoredScissorValid with their values as stored, not inverted.
    static VkViewport& Viewport(R& r) { return r.mFrame->mStoredViewport; }
    static VkRect2D& Scissor(R& r) { return r.mFrame->mStoredScissor; }
    static bool& ViewportDirty(R& r) { return r.mFrame->mStoredViewportValid; }
    static bool& ScissorDirty(R& r) { return r.mFrame->mStoredScissorValid; }
    static int DrawTarget(R& r) { return r.mLegacy->mDrawTargetFramebuffer; }
    static std::uint32_t DrawCount(R& r) { return r.mLegacy->mLegacyDrawCount; }
    static const Renderer::DrawUniformState& Uniforms(R& r) { return r.mLegacy->mDrawUniforms; }
    // Writable, so a test can move the cursor close to VertexArenaSize without recording the draws
    // that would fill the arena.
    static VkDeviceSize& VertexCursor(R& r) { return r.mFrame->Resources().vertexCursor; }
    static VkDeviceSize VertexArenaSize(R& r) { return r.mFrame->Resources().vertexBuffer.size; }
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    // Picks the fence by the current mFrameSlot, so the same call can return another fence once
    // the slot changes.
    static VkFence SlotFence(R& r) { return r.mFrame->mInFlightFences[r.mFrame->mFrameSlot]; }

    // The target's words, rows top to bottom; the image rests in shader-read-only layout before and after.
    static std::vector<std::uint32_t> ReadTarget(R& r, int fb) {
        // Find's result is dereferenced at once, so fb must name a recorded framebuffer.
        const Record& record = *Find(r, fb);
        // Widening the first factor makes the whole product 64-bit. Each texel counts as one
        // 4-byte word, so a 4 by 2 target needs 32 bytes.
        const VkDeviceSize bytes = VkDeviceSize{record.width} * record.height * 4;
        R::BufferAllocation staging =
            r.CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        // Earlier colour and transfer writes must be available before the copy reads them. The
        // fragment shader stage below has no access bit here because earlier sampling only has to
        // finish before the layout changes, and reads leave nothing to flush.
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = record.colorImage;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands,
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                                 VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        // Row length and image height stay zero, which Vulkan takes as tightly packed rows. With a
        // width of 4, the texel at x 1, y 2 therefore lands in word 2 * 4 + 1 = 9.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {record.width, record.height, 1};
        vkCmdCopyImageToBuffer(commands, record.colorImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1,
                               &copy);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // Host-coherent memory spares the explicit invalidate, but the transfer write still needs
        // this dependency to become visible to host reads.
        VkMemoryBarrier host{};
        host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0,
                             nullptr, 1, &barrier);
        // The mapping is read right after this call, so the copy must have completed on the device
        // by the time it returns.
        r.EndImmediateCommands(commands);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(record.width) * record.height);
        std::memcpy(words.data(), staging.mapped, words.size() * 4);
        r.DestroyBuffer(staging);
        return words;
    }
};

}  // namespace Fast
