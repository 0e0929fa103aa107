#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The texture cache's own steps: lookups, replacements, material maps and the cache's frame and shutdown work.
struct VulkanPicaTextureSteps {
    using BufferAllocation = GfxRenderingAPIVulkan::BufferAllocation;
    using NativePicaMaterialBundle = GfxRenderingAPIVulkan::NativePicaMaterialBundle;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;
    using NativePicaTextureKey = GfxRenderingAPIVulkan::NativePicaTextureKey;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // The lookup's steps; each gives null with the message in `error`.
    static TextureRecord* FinishNativePicaTexture(GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key,
                                                  TextureRecord& record, const Renderer3ds::PicaTextureView& view,
                                                  const std::optional<std::uint64_t>& baseLevelHash,
                                                  std::string* error);
    static TextureRecord* CreateDecodedNativePicaTexture(GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key,
                                                         const Renderer3ds::PicaTextureView& view,
                                                         const std::optional<std::uint64_t>& baseLevelHash,
                                                         std::string* error);
    static TextureRecord* CreateShadowNativePicaTexture(GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key,
                                                        const Renderer3ds::PicaTextureView& view, std::string* error);
    static TextureRecord* CreateNativePicaReplacement(
        GfxRenderingAPIVulkan& r, const NativePicaTextureKey& key, const TextureRecord& guest,
        const std::shared_ptr<const ::Tavro::Renderer::RaziziTextureReplacement>& replacement, std::string* error);
    // Drops the cached textures that sample `image` without owning it (a live shadow target going away).
    static void RetireNativePicaTexturesSampling(GfxRenderingAPIVulkan& r, VkImage image);
    // Frame start, once the frame is opened: the slot's staging arena and this frame's upload budget.
    static void BeginNativePicaTextureFrame(GfxRenderingAPIVulkan& r, std::uint32_t slot);
    // Frame start, after the slot's fence wait and before acquisition: materials unused for more than
    // 240 frames, then cached textures of other texture-pack generations.
    static void RetireStaleNativePicaTextures(GfxRenderingAPIVulkan& r);
    // Shutdown, device idle.
    static void DestroyNativePicaTextureCaches(GfxRenderingAPIVulkan& r);
    static void InitializeNativePicaTextureUploads(GfxRenderingAPIVulkan& r);
    // True once every map of the bundle is uploaded; throws for bad decoded data.
    static bool UploadNativePicaMaterialMaps(GfxRenderingAPIVulkan& r, NativePicaMaterialBundle& bundle,
                                             std::uint64_t textureHash);
};

}  // namespace Fast
