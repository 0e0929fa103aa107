#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"

namespace Fast {

// The shadow2d depth-encode path's objects and the draw state a running pass has set aside. The
// pass-active flag itself stays on the renderer, which the frame render pass and the legacy draws read.
class VulkanShadow2dState {
public:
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
    GfxRenderingAPIVulkan::TextureRecord mSampledTarget;

    // Targets re-created while a frame was being recorded, per frame slot; their objects go once the
    // slot's fence was next waited.
    std::array<std::vector<GfxRenderingAPIVulkan::OffscreenFramebufferRecord>, 2> mRetired;
};

}  // namespace Fast
