/*
 * Keeps the cached textures, lighting tables and materials, and decides when each leaves the
 * cache. Records leave by being moved to a frame slot's retire list, not by being destroyed on the
 * spot, because a submitted frame may still read them. At frame start RetireStale handles
 * materials and old pack generations, then BeginFrame resets the upload counters and evicts unused
 * textures and tables. Destroy empties the caches and both lists at shutdown, and the functions at
 * the end forward to the cache.
 */
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <iterator>
#include <utility>

#include "fast/frame_last_use.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache_calls.h"

namespace Fast {
namespace {

constexpr std::uint64_t kNriUploadBufferBytes = std::uint64_t{8} << 20;  // each slot's first upload buffer

// One handle is enough, so a record whose creation stopped halfway is still retired and its
// objects are not lost.
bool HoldsObjects(const VulkanPicaTextureCache::TextureRecord& record) {
    return record.image != VK_NULL_HANDLE || record.nriImage != VK_NULL_HANDLE || record.memory != VK_NULL_HANDLE ||
           record.view != VK_NULL_HANDLE || record.sampler != VK_NULL_HANDLE || record.copyBaseFill != nullptr;
}

}  // namespace

void VulkanPicaTextureCache::Retire(TextureRecord& record, std::vector<TextureRecord>& retired) {
    if (HoldsObjects(record)) retired.push_back(std::move(record));
    // Moving a plain Vulkan handle only copies it, so without this reset two records would name
    // the same objects.
    record = TextureRecord{};
}

void VulkanPicaTextureCache::RetireMaterial(NativePicaMaterialBundle& bundle, std::vector<TextureRecord>& retired) {
    for (TextureRecord& map : bundle.maps) Retire(map, retired);
    // This also clears the material pointer, the row counts and the reuse mask, so a bundle filled
    // again starts from row 0.
    bundle = NativePicaMaterialBundle{};
}

void VulkanPicaTextureCache::RetireOtherGenerations(std::uint64_t generation, std::vector<TextureRecord>& retired) {
    for (auto entry = mNativePicaTextures.begin(); entry != mNativePicaTextures.end();) {
        if (entry->first.generation == generation) {
            ++entry;
            continue;
        }
        Retire(entry->second, retired);
        // erase returns the next entry, so the loop advances only on the branches that keep one.
        entry = mNativePicaTextures.erase(entry);
    }
    // Storing the generation lets RetireStale skip this sweep until the pack changes.
    mNativePicaTextureGeneration = generation;
}

void VulkanPicaTextureCache::RetireSampling(VkImage image, std::vector<TextureRecord>& retired) {
    // A null handle would otherwise match external records that have no image yet.
    if (image == VK_NULL_HANDLE) return;
    for (auto entry = mNativePicaTextures.begin(); entry != mNativePicaTextures.end();) {
        // Records that own their image stay, even if the handle is equal.
        if (!entry->second.externalImage || entry->second.image != image) {
            ++entry;
            continue;
        }
        Retire(entry->second, retired);
        entry = mNativePicaTextures.erase(entry);
    }
}

void VulkanPicaTextureCache::BeginFrame(std::uint32_t slot, std::uint32_t frameCounter,
                                        std::vector<TextureRecord>& retired) {
    // Staging restarts at offset 0 for this slot only, as the other slot's copies may still be
    // read by the GPU. The upload budget is shared by both slots and restarts each frame.
    mNativePicaStagingUsed[slot] = 0;
    mNativePicaUploadedBytes = 0;
    // The slot's fence was waited: the other slot's frame is the only one in flight, and the window is longer.
    mNativePicaTextureStats.textureEvictions += EvictUnusedForMoreThan(
        mNativePicaTextures, frameCounter, mNativePicaTextureEvictionFrames,
        [](const auto& entry) { return entry.second.lastUsedFrame; },
        [&retired](auto& entry) { Retire(entry.second, retired); });
    mNativePicaTextureStats.lightingLutEvictions += EvictUnusedForMoreThan(
        mNativePicaLightingLuts, frameCounter, mNativePicaTextureEvictionFrames,
        [](const auto& entry) { return entry.second.lastUsedFrame; },
        [&retired](auto& entry) { Retire(entry.second.record, retired); });
}

// Slot must be 0 or 1, and its fence must already have been waited on.
void VulkanPicaTextureCache::RetireStale(std::uint32_t frameCounter, std::uint64_t packGeneration,
                                         std::uint32_t slot, RetireLists& retireLists) {
    std::vector<TextureRecord>& own = retireLists[slot];
    // Marks where the records retired by this call begin; those before it were in the list
    // already.
    const std::size_t kept = own.size();
    // The counter still names the last opened frame, so a material used in frame f goes at the first
    // frame start that finds the counter beyond f + 240, whether or not that frame then opens.
    for (auto entry = mNativePicaMaterials.begin(); entry != mNativePicaMaterials.end();) {
        if (entry->second.last_used_frame + 240 >= frameCounter) {
            ++entry;
            continue;
        }
        RetireMaterial(entry->second.active, own);
        RetireMaterial(entry->second.pending, own);
        entry = mNativePicaMaterials.erase(entry);
    }
    // An empty generation counts as a change, so the first call sweeps once and records the
    // current one.
    if (!mNativePicaTextureGeneration || *mNativePicaTextureGeneration != packGeneration) {
        RetireOtherGenerations(packGeneration, own);
    }
    // This slot's fence is waited, but the other slot's frame may still sample them. They wait for that
    // slot's fence, so a frame skipped after this point cannot have its retry destroy them early.
    std::vector<TextureRecord>& other = retireLists[slot ^ 1u];
    // With 3 records already listed and 2 added by this call, kept is 3: records 3 and 4 move to
    // the other slot's list, and the resize drops their moved-from shells.
    std::move(own.begin() + static_cast<std::ptrdiff_t>(kept), own.end(), std::back_inserter(other));
    own.resize(kept);
}

// A failure is only logged here; the caller gets no result and the cache stays usable without the
// pass.
void VulkanPicaTextureCache::InitializeUploads(Tavro::NriInteropContext& interop) {
    if (!mNriPicaTextureUploads.Initialize(interop, kNriUploadBufferBytes)) {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA texture uploads unavailable: {}",
                    mNriPicaTextureUploads.UnavailableReason());
    }
}

// Records are destroyed directly instead of retired, so no frame may still be using them. The
// upload pass is not shut down here; ShutdownUploads does that.
void VulkanPicaTextureCache::Destroy(RetireLists& retireLists, const DestroyTextureFunction& destroyTexture,
                                     const DestroyBufferFunction& destroyBuffer) {
    for (auto& [key, record] : mNativePicaTextures) destroyTexture(record);
    mNativePicaTextures.clear();
    for (auto& [hash, lut] : mNativePicaLightingLuts) destroyTexture(lut.record);
    mNativePicaLightingLuts.clear();
    for (auto& [hash, entry] : mNativePicaMaterials) {
        for (TextureRecord& map : entry.active.maps) destroyTexture(map);
        // Pending maps may be partly uploaded and still hold an image. Slots marked for reuse are
        // empty here, as their map is still in the active bundle, so no map is destroyed twice.
        for (TextureRecord& map : entry.pending.maps) destroyTexture(map);
    }
    mNativePicaMaterials.clear();
    // Retired records may hold images of the texture image owner, which goes down next.
    for (std::vector<TextureRecord>& records : retireLists) {
        for (TextureRecord& record : records) destroyTexture(record);
        records.clear();
    }
    for (BufferAllocation& arena : mNativePicaStagingArenas) destroyBuffer(arena);
    // With the arenas gone, old offsets would mean nothing. Clearing the generation as well makes
    // the next RetireStale sweep again.
    mNativePicaStagingUsed = {};
    mNativePicaTextureGeneration.reset();
    mNativePicaUploadedBytes = 0;
}

// This and the functions below pass their arguments straight on, so the cache's own rules on slot
// range, fence waits and call order hold for their callers too.
void VulkanPicaTextureCacheCalls::BeginFrame(VulkanPicaTextureCache& cache, std::uint32_t slot,
                                             std::uint32_t frameCounter, std::vector<VulkanTextureRecord>& retired) {
    cache.BeginFrame(slot, frameCounter, retired);
}

void VulkanPicaTextureCacheCalls::RetireStale(VulkanPicaTextureCache& cache, std::uint32_t frameCounter,
                                              std::uint64_t packGeneration, std::uint32_t slot,
                                              RetireLists& retireLists) {
    cache.RetireStale(frameCounter, packGeneration, slot, retireLists);
}

void VulkanPicaTextureCacheCalls::RetireSampling(VulkanPicaTextureCache& cache, VkImage image,
                                                 std::vector<VulkanTextureRecord>& retired) {
    cache.RetireSampling(image, retired);
}

void VulkanPicaTextureCacheCalls::InitializeUploads(VulkanPicaTextureCache& cache, Tavro::NriInteropContext& interop) {
    cache.InitializeUploads(interop);
}

void VulkanPicaTextureCacheCalls::ShutdownUploads(VulkanPicaTextureCache& cache) {
    cache.mNriPicaTextureUploads.Shutdown();
}

// Only the upload pass is told to drop the image; cached records that name it stay until
// RetireSampling or another retire removes them.
void VulkanPicaTextureCacheCalls::ForgetUploadedImage(VulkanPicaTextureCache& cache, VkImage image) {
    cache.mNriPicaTextureUploads.ForgetTexture(image);
}

void VulkanPicaTextureCacheCalls::Destroy(VulkanPicaTextureCache& cache, RetireLists& retireLists,
                                          const std::function<void(VulkanTextureRecord&)>& destroyTexture,
                                          const std::function<void(VulkanBufferAllocation&)>& destroyBuffer) {
    cache.Destroy(retireLists, destroyTexture, destroyBuffer);
}

}  // namespace Fast
