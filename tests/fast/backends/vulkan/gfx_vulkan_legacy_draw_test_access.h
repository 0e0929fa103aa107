/*
 * Static accessors give tests a way into a renderer's legacy draw, frame, swapchain and settings
 * state; those that return a non-const reference let a test change it in place, the others return
 * a copy or a read-only view.
 */
#pragma once

// Reaches the legacy drawing interface's per-draw block, caches and output size.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"

namespace Fast {

// Every accessor follows a pointer held by the renderer without a null check, so the part it
// reaches must already exist.
struct GfxRenderingAPIVulkanLegacyDrawTestAccess {
    using R = GfxRenderingAPIVulkan;
    static const Renderer::DrawUniformState& Uniforms(R& r) { return r.mLegacy->mDrawUniforms; }
    static const std::array<float, 16>& Transform(R& r) { return r.mLegacy->mNativeTransform; }
    static std::unordered_map<std::uint64_t, R::CachedVertexBuffer>& Cache(R& r) { return r.mLegacy->mCachedVertexBuffers; }
    static std::uint32_t& FrameCounter(R& r) { return r.mFrame->mFrameCounter; }
    static std::uint32_t FrameSlot(R& r) { return r.mFrame->mFrameSlot; }
    static VkDeviceSize& VertexCursor(R& r) { return r.mFrame->Resources().vertexCursor; }
    static VkDeviceSize VertexArenaSize(R& r) { return r.mFrame->Resources().vertexBuffer.size; }
    static std::uint32_t DrawCount(R& r) { return r.mLegacy->mLegacyDrawCount; }
    // Width comes first, then height.
    static std::pair<std::uint32_t, std::uint32_t> OutputSize(R& r) { return {r.mLegacy->mOutputWidth, r.mLegacy->mOutputHeight}; }
    static bool& RecreatePending(R& r) { return r.mSwapchainState->mRecreatePending; }
    static VkFormat& SwapchainFormat(R& r) { return r.mSwapchainState->mSwapchainFormat; }
    // Writes the flag straight into the frame settings, so nothing else is updated along with it.
    static void SetTemporalAa(R& r, bool on) { r.mFrameSettings->features.temporalAa = on; }
};

}  // namespace Fast
