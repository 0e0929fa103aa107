#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"
#include "fast/tavro/interop/nri_pica_texture_upload_pass.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_records.h"

namespace Fast {

// The native PICA texture state: the decoded textures by key, the lighting tables, the material
// bundles, the per-slot staging arenas and the NRI upload pass, all on the frame-recording thread.
class VulkanPicaTextureCache {
public:
    using R = GfxRenderingAPIVulkan;
    using TextureRecord = R::TextureRecord;
    using BufferAllocation = R::BufferAllocation;
    using NativePicaTextureKey = R::NativePicaTextureKey;
    using NativePicaLightingLutTexture = R::NativePicaLightingLutTexture;
    using NativePicaMaterialEntry = R::NativePicaMaterialEntry;

    struct NativePicaTextureStats {
        std::uint64_t lookups = 0;
        std::uint64_t nriImages = 0;
        std::uint64_t nriUploads = 0;
        std::uint64_t nriUploadBytes = 0;
        std::array<std::uint64_t, 5> gpuCopyFailures{};  // by reason
        std::uint64_t textureEvictions = 0;      // cached textures left unused past the eviction window
        std::uint64_t lightingLutEvictions = 0;  // lighting tables likewise
    };

    std::map<NativePicaTextureKey, TextureRecord> mNativePicaTextures;
    std::map<std::uint64_t, NativePicaLightingLutTexture> mNativePicaLightingLuts;
    std::map<std::uint64_t, NativePicaMaterialEntry> mNativePicaMaterials;
    std::uint64_t mNativePicaUploadedBytes = 0;  // this frame's replacement and material-map bytes
    std::optional<std::uint64_t> mNativePicaTextureGeneration;
    // Host-visible staging per frame slot, made on first use; used offsets restart after the fence wait.
    std::array<BufferAllocation, 2> mNativePicaStagingArenas{};
    std::array<VkDeviceSize, 2> mNativePicaStagingUsed{};
    VkDeviceSize mNativePicaStagingCapacity = VkDeviceSize{64} << 20;
    NativePicaTextureStats mNativePicaTextureStats;
    // Cached textures and lighting tables unused for more than this many frames are retired at frame
    // start. Default 240 frames (four seconds at 60 Hz), the window material bundles have.
    std::uint64_t mNativePicaTextureEvictionFrames = 240;
    Tavro::NriPicaTextureUploadPass mNriPicaTextureUploads;
};

}  // namespace Fast
