#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Tavro::Renderer {
struct RaziziTextureReplacement;
}  // namespace Tavro::Renderer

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
    // True once every map of the bundle is uploaded; throws for bad decoded data.
    static bool UploadNativePicaMaterialMaps(GfxRenderingAPIVulkan& r, NativePicaMaterialBundle& bundle,
                                             std::uint64_t textureHash);
};

}  // namespace Fast
