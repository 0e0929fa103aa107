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
    using TargetMap = std::map<NativePicaRenderTargetKey, NativePicaRenderTarget>;

    // What the other components ask of the targets; the members below are the targets code's own.
    TargetMap& Targets() { return mNativePicaTargets; }
    const TargetMap& Targets() const { return mNativePicaTargets; }
    // Some target's size at `scale` against the swap-chain extent differs from the size it was made at.
    bool NeedResize(float scale, VkExtent2D swapchainExtent) const;
    // The first target of the namespace whose colour buffer starts at `address`, or null.
    NativePicaRenderTarget* FindByColorAddress(std::uint64_t ns, std::uint32_t address) {
        for (auto& [key, target] : mNativePicaTargets) {
            if (key.render_target_namespace == ns && key.color_physical_address == address) return &target;
        }
        return nullptr;
    }
    const NativePicaRenderTarget* FindByColorAddress(std::uint64_t ns, std::uint32_t address) const {
        return const_cast<VulkanPicaTargetState*>(this)->FindByColorAddress(ns, address);
    }
    const NativePicaDisplayImage* FindDisplayImage(const Renderer3ds::NativePicaDisplayImageKey& key) const {
        const auto found = mNativePicaDisplayImages.find(key);
        return found == mNativePicaDisplayImages.end() ? nullptr : &found->second;
    }
    // Index 0: this frame's pre-UI snapshots; 1: the copies the scanout reads.
    NativePicaDisplayImageMap& SceneBeforeUiImages(std::uint32_t index) {
        return mNativePicaSceneBeforeUiImages[index];
    }
    NativePicaDisplayImage* FindSceneBeforeUiImage(std::uint32_t index,
                                                   const Renderer3ds::NativePicaDisplayImageKey& key) {
        const auto found = mNativePicaSceneBeforeUiImages[index].find(key);
        return found == mNativePicaSceneBeforeUiImages[index].end() ? nullptr : &found->second;
    }
    // The target whose depth a display image's scene was composed with, or null.
    NativePicaRenderTarget* DisplayDepthTarget(const Renderer3ds::NativePicaDisplayImageKey& image) {
        const auto depth = mNativePicaDisplayDepth.find(image);
        if (depth == mNativePicaDisplayDepth.end()) return nullptr;
        const auto found = mNativePicaTargets.find(depth->second);
        return found == mNativePicaTargets.end() ? nullptr : &found->second;
    }
    void RecordDisplayDepth(const Renderer3ds::NativePicaDisplayImageKey& image,
                            const NativePicaRenderTargetKey& target) {
        mNativePicaDisplayDepth[image] = target;
    }
    void ForgetDisplayDepth(const Renderer3ds::NativePicaDisplayImageKey& image) {
        mNativePicaDisplayDepth.erase(image);
    }
    // Transfer sources the guest drew itself, with no target of ours behind them.
    bool SourceWithoutTarget(std::uint64_t ns, std::uint32_t address) const {
        return mNativePicaSourcesWithoutTarget.contains({ns, address});
    }
    void MarkSourceWithoutTarget(std::uint64_t ns, std::uint32_t address) {
        mNativePicaSourcesWithoutTarget.insert({ns, address});
    }
    std::uint64_t NextContentGeneration() { return ++mNativePicaContentCounter; }
    std::uint64_t& ContentCounter() { return mNativePicaContentCounter; }
    // 0 with guide attachments, 1 plain.
    VkRenderPass RenderPass(std::uint32_t index) const { return mNativePicaRenderPasses[index]; }
    bool DynamicRenderingAvailable() const { return mPicaDynamicRendering.Available(); }
    bool ActiveScopeOwnedByNri() const { return mPicaDynamicRendering.ActiveOwnedByNri(); }
    Tavro::NriPicaTextureImageOwner& TextureImageOwner() { return mNriPicaTextureImageOwner; }
    // Frame start: no pass is open any more.
    void ForgetOpenPass() { mNativePicaPassTarget = nullptr; }

    std::map<NativePicaRenderTargetKey, NativePicaRenderTarget> mNativePicaTargets;
    VkSampleCountFlagBits mNativePicaSampleCount = VK_SAMPLE_COUNT_1_BIT;  // of the targets made from now on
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
    bool mNativePicaToonScopeOpen = false;     // the open pass also opened the toon profiler scope
    Tavro::PicaDynamicRenderingScope mPicaDynamicRendering;

    Renderer3ds::PicaPendingMemoryFills mPendingPicaMemoryFills;
    bool mPicaTestMemoryFillRecorded = false;
    // Fills wait for their target's next pass to clear as it begins (TAVRO_GRAPHICS_PICA_HELD_FILL_CLEARS=0
    // clears each at once); some target may hold one.
    bool mHoldFillClears = true;
    bool mHeldClearsPending = false;

    Tavro::NriPicaMemoryFillClearPass mNriPicaMemoryFillClears;
};

}  // namespace Fast
