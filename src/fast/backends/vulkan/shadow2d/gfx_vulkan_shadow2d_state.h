#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"

namespace Fast {

// The shadow2d depth-encode path's objects and the draw state a running pass has set aside. The
// pass-active flag itself stays on the renderer, which the frame render pass and the legacy draws read.
class VulkanShadow2dState {
public:
    using OffscreenFramebufferRecord = GfxRenderingAPIVulkan::OffscreenFramebufferRecord;
    using OffscreenFramebufferMap = std::unordered_map<int, OffscreenFramebufferRecord>;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // Destroys a target's objects (none without a device) and empties the record.
    static void DestroyFramebuffer(VkDevice device, OffscreenFramebufferRecord& record);
    // A target the frame being recorded may name is kept until `slot`'s fence was next waited (true:
    // the slot's cached sets name its view); any other is destroyed now.
    bool RetireFramebuffer(VkDevice device, OffscreenFramebufferRecord& record, bool frameActive, std::uint32_t slot);
    void ReleaseRetired(VkDevice device, std::uint32_t slot);
    void DestroyPipeline(VkDevice device);
    // Everything the path made, the targets of the interface framebuffers among them.
    void Destroy(VkDevice device, OffscreenFramebufferMap& framebuffers);
    // Binding 3 of a mode -3 draw; throws when no valid target is bound.
    const TextureRecord& SampledTarget(const OffscreenFramebufferMap& framebuffers);

    VkRenderPass mRenderPass = VK_NULL_HANDLE;         // made once, destroyed at shutdown
    VkPipeline mDepthEncodePipeline = VK_NULL_HANDLE;  // made on the first pass
    int mBoundTexture = -1;  // the target the mode -3 programs sample; persists across frames
    int mTarget = -1;        // the target of the running pass

    // What the pass replaced, put back when it ends.
    VkViewport mSavedViewport{};
    VkRect2D mSavedScissor{};
    bool mSavedViewportDirty = false;
    bool mSavedScissorDirty = false;
    int mSavedDrawTarget = 0;

    // Binding 3 of a mode -3 draw, filled from the bound target at each such draw.
    TextureRecord mSampledTarget;

    // Targets re-created while a frame was being recorded, per frame slot; their objects go once the
    // slot's fence was next waited.
    std::array<std::vector<OffscreenFramebufferRecord>, 2> mRetired;
};

}  // namespace Fast
