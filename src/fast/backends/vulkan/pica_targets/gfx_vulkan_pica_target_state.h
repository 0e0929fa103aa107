#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan_pica/nri_pica_memory_fill_clear_pass.h"
#include "fast/backends/vulkan_pica/nri_pica_render_target_init_pass.h"
#include "fast/backends/vulkan_pica/nri_pica_render_target_owner.h"
#include "fast/backends/vulkan_pica/nri_pica_texture_image_owner.h"
#include "fast/backends/vulkan_pica/pica_dynamic_rendering_scope.h"
#include "fast/backends/vulkan_pica/pica_pending_memory_fills.h"

namespace Fast {

// The native PICA targets' state: the render targets by key, the display images (live, retired per
// slot, scene-before-UI per slot) with their depth targets, the NRI owners and the initialisation pass,
// the native render passes with the open pass's target and its dynamic rendering scope, and the
// pending memory fills with their NRI clear pass.
class VulkanPicaTargetState {
public:
    using R = GfxRenderingAPIVulkan;
    using NativePicaRenderTargetKey = R::NativePicaRenderTargetKey;
    using NativePicaRenderTarget = R::NativePicaRenderTarget;
    using NativePicaDisplayImage = R::NativePicaDisplayImage;
    using NativePicaDisplayImageMap = R::NativePicaDisplayImageMap;

    std::map<NativePicaRenderTargetKey, NativePicaRenderTarget> mNativePicaTargets;
    NativePicaDisplayImageMap mNativePicaDisplayImages;
    std::array<std::vector<NativePicaDisplayImage>, 2> mRetiredNativePicaDisplayImages;
    std::array<NativePicaDisplayImageMap, 2> mNativePicaSceneBeforeUiImages;
    std::map<Renderer3ds::NativePicaDisplayImageKey, NativePicaRenderTargetKey> mNativePicaDisplayDepth;
    std::set<std::pair<std::uint64_t, std::uint32_t>> mNativePicaSourcesWithoutTarget;
    std::uint64_t mNativePicaContentCounter = 0;
    Tavro::NriPicaRenderTargetOwner mNriPicaRenderTargetOwner;
    Tavro::NriPicaRenderTargetInitPass mNriPicaRenderTargetInit;
    Tavro::NriPicaTextureImageOwner mNriPicaTextureImageOwner;
    Tavro::NriPicaTextureImageOwner mNriPicaDisplayImageOwner;
    std::array<VkRenderPass, 2> mNativePicaRenderPasses{VK_NULL_HANDLE, VK_NULL_HANDLE};
    NativePicaRenderTarget* mNativePicaPassTarget = nullptr;
    std::uint8_t mNativePicaPassRequirements = 0;
    std::uint64_t mNativePicaPassBegins = 0;  // read by tests
    Tavro::PicaDynamicRenderingScope mPicaDynamicRendering;

    Renderer3ds::PicaPendingMemoryFills mPendingPicaMemoryFills;
    bool mPicaTestMemoryFillRecorded = false;

    Tavro::NriPicaMemoryFillClearPass mNriPicaMemoryFillClears;
};

}  // namespace Fast
