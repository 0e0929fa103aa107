#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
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
    using NativePicaMaterialBundle = R::NativePicaMaterialBundle;
    // Each frame slot's records waiting for that slot's fence before they are destroyed.
    using RetireLists = std::array<std::vector<TextureRecord>, 2>;
    using DestroyTextureFunction = std::function<void(TextureRecord&)>;
    using DestroyBufferFunction = std::function<void(BufferAllocation&)>;

    // Moves a record holding objects into `retired` and leaves it empty; never throws.
    static void Retire(TextureRecord& record, std::vector<TextureRecord>& retired);
    static void RetireMaterial(NativePicaMaterialBundle& bundle, std::vector<TextureRecord>& retired);
    void RetireOtherGenerations(std::uint64_t generation, std::vector<TextureRecord>& retired);
    // Drops the cached textures that sample `image` without owning it (a live shadow target going away).
    void RetireSampling(VkImage image, std::vector<TextureRecord>& retired);
    // Frame start, once the frame is opened: the slot's staging arena and this frame's upload budget, then
    // textures and lighting tables unused past the eviction window (the slot's fence was waited).
    void BeginFrame(std::uint32_t slot, std::uint32_t frameCounter, std::vector<TextureRecord>& retired);
    // Frame start, after the slot's fence wait and before acquisition: materials unused for more than
    // 240 frames, then cached textures of other texture-pack generations. What this retires waits for the
    // other slot's fence too, since that slot's frame may still sample it.
    void RetireStale(std::uint32_t frameCounter, std::uint64_t packGeneration, std::uint32_t slot,
                     RetireLists& retireLists);
    void InitializeUploads(Tavro::NriInteropContext& interop);
    // Shutdown, device idle: every cached record and retired one, and the staging arenas.
    void Destroy(RetireLists& retireLists, const DestroyTextureFunction& destroyTexture,
                 const DestroyBufferFunction& destroyBuffer);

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
