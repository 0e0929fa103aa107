#pragma once

// A synthetic directional shadow history on a test device: R32 atlases of two physical pages per
// row made and uploaded here, a nearest sampler, and the snapshot the grass passes take. Pages hold
// one stored depth each; a receiver at depth 0.5 is lit by `kShadowLit` and shadowed by
// `kShadowShadowed`. The page table picks, per virtual page, physical page 0 (`kShadowedPage`) or
// 1 (`kLitPage`), so a table alone splits the receivers when the atlases are checkered.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "tavro_test/vulkan_test_context.h"

namespace grass_test {

inline constexpr std::uint32_t kShadowResolution = 268;  // two physical pages per row
inline constexpr std::uint32_t kShadowPage = 134;
inline constexpr std::uint32_t kShadowedPage = 1;  // page table entry of physical page 0
inline constexpr std::uint32_t kLitPage = 2;       // physical page 1
inline constexpr float kShadowLit = 1.0f;          // stored depth behind the receiver
inline constexpr float kShadowShadowed = 0.0f;     // a caster in front of it

struct ShadowAtlas {
    tavro_test::VulkanTestImage image;
};

// A R32 atlas of `tiles` tiles; `depth(tile, physical page)` fills pages 0 and 1 of each tile.
inline ShadowAtlas MakeShadowAtlas(tavro_test::VulkanTestContext& context, std::uint32_t tiles,
                                   const std::function<float(std::uint32_t, std::uint32_t)>& depth) {
    ShadowAtlas atlas;
    const std::uint32_t width = kShadowResolution * tiles;
    atlas.image = context.CreateImage(width, kShadowResolution, VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT);
    std::vector<float> texels(std::size_t{width} * kShadowResolution);
    for (std::uint32_t y = 0; y < kShadowResolution; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t local = x % kShadowResolution;
            const std::uint32_t page = local / kShadowPage + 2 * (y / kShadowPage);
            texels[std::size_t{y} * width + x] = depth(x / kShadowResolution, page);
        }
    }
    context.UploadSampledImage(atlas.image, texels.data(), texels.size() * 4);
    return atlas;
}

// The composed atlas, the current and the older keyframe's cached atlases and the sampler. Call
// `Destroy` before the context's teardown.
struct SyntheticShadowHistory {
    explicit SyntheticShadowHistory(tavro_test::VulkanTestContext& owner) : context(owner) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = info.minFilter = VK_FILTER_NEAREST;
        info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.maxLod = 0.0f;
        if (vkCreateSampler(context.Device(), &info, nullptr, &sampler) != VK_SUCCESS) {
            throw std::runtime_error("synthetic shadow history: no sampler");
        }
    }
    SyntheticShadowHistory(const SyntheticShadowHistory&) = delete;
    SyntheticShadowHistory& operator=(const SyntheticShadowHistory&) = delete;

    // Every page of the composed and the current cached atlas holds one depth.
    void SetAtlases(float composedDepth, float currentDepth) {
        ReleaseAtlases();
        composed = MakeShadowAtlas(context, 1, [&](std::uint32_t, std::uint32_t) { return composedDepth; });
        current = MakeShadowAtlas(context, 1, [&](std::uint32_t, std::uint32_t) { return currentDepth; });
    }
    // Page 0 shadowed, page 1 lit, in both atlases.
    void SetCheckerAtlases() {
        ReleaseAtlases();
        for (ShadowAtlas* a : {&composed, &current}) {
            *a = MakeShadowAtlas(context, 1, [](std::uint32_t, std::uint32_t page) {
                return page == 1 ? kShadowLit : kShadowShadowed;
            });
        }
    }

    // A history of `frame` at full strength with every virtual page on physical page 0.
    Fast::Tavro::NriDirectionalShadowHistorySnapshot Snapshot(std::uint64_t frame,
                                                              const Fast::Renderer3ds::VirtualShadowLayout& layout,
                                                              const std::array<float, 3>& lightDirection) const {
        Fast::Tavro::NriDirectionalShadowHistorySnapshot h;
        h.atlasImage = composed.image.image;
        h.atlasView = composed.image.view;
        h.sampler = sampler;
        h.currentKeyframeView = current.image.view;
        h.state.layout = layout;
        h.state.pageTable.fill(kShadowedPage);
        h.state.frameId = frame;
        h.state.strength = 1.0f;
        h.state.lightDirection = lightDirection;
        return h;
    }

    void Destroy() {
        ReleaseAtlases();
        if (older.image.image != VK_NULL_HANDLE) context.DestroyImage(older.image);
        older = {};
        if (sampler != VK_NULL_HANDLE) vkDestroySampler(context.Device(), sampler, nullptr);
        sampler = VK_NULL_HANDLE;
    }

    tavro_test::VulkanTestContext& context;
    VkSampler sampler = VK_NULL_HANDLE;
    ShadowAtlas composed, current, older;

private:
    void ReleaseAtlases() {
        for (ShadowAtlas* a : {&composed, &current}) {
            if (a->image.image != VK_NULL_HANDLE) context.DestroyImage(a->image);
            *a = {};
        }
    }
};

}  // namespace grass_test
