/*
 * Turns a decoded texture-pack material into GPU maps, spread over as many calls as the upload
 * budget needs. Each hash has an active bundle, which callers get, and a pending one that fills
 * row by row. Once the pending maps are complete, it takes the unchanged maps from the active
 * bundle and replaces it. Until then callers keep the old bundle, or null if there was none.
 */
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_steps.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"

namespace Fast {
namespace {

using ::Tavro::Renderer::RaziziPbrMaterial;
using ::Tavro::Renderer::RaziziTextureReplacement;

constexpr std::size_t kMaterialMaps = 5;
// Material maps are sampled filtered and tiled.
constexpr Renderer3ds::NativeSamplerState kMaterialMapSampler{1, 1, 1, 1, 0.0f, 0, 0};

// Slots past the end of maps fall back to the base colour, so with four maps slot 4 is the base
// colour. Null means that the material has no image for the slot.
const RaziziTextureReplacement* MaterialImage(const RaziziPbrMaterial& material, std::size_t slot) {
    return slot < material.maps.size() ? material.maps[slot].get() : material.baseColor.get();
}

// The generation is left out on purpose of the comparison: a new revision of the same material
// keeps its active bundle while the update uploads.
bool SameIdentity(const RaziziPbrMaterial& a, const RaziziPbrMaterial& b) {
    return a.titleId == b.titleId && a.hash == b.hash && a.newHash == b.newHash;
}

// Two missing images do not count as the same, so an empty slot is never marked for reuse.
bool SameImage(const RaziziTextureReplacement* a, const RaziziTextureReplacement* b) {
    return a != nullptr && b != nullptr && a->contentHash == b->contentHash && a->width == b->width &&
           a->height == b->height;
}

// The product is taken in 64 bits: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and
// let an empty buffer match.
void ValidateImage(const RaziziTextureReplacement& image) {
    if (image.width == 0 || image.height == 0 || image.rgba8 == nullptr ||
        image.rgba8->size() != std::uint64_t{image.width} * 4 * image.height) {
        throw std::runtime_error("invalid decoded PBR texture dimensions");
    }
}

}  // namespace

// The result points at the entry's active bundle, whose contents a later call may replace in
// place.
GfxRenderingAPIVulkan::NativePicaMaterialBundle* GfxRenderingAPIVulkan::GetOrCreateNativePicaMaterial(
    const std::shared_ptr<const RaziziPbrMaterial>& material) {
    if (material == nullptr) return nullptr;
    const RaziziPbrMaterial& requested = *material;
    NativePicaMaterialEntry& entry = mPicaTextures->mNativePicaMaterials[requested.hash];
    entry.last_used_frame = mFrame->mFrameCounter;
    const auto usable = [&entry]() { return entry.active.material != nullptr ? &entry.active : nullptr; };

    // Another material now has this hash, so the old maps must not stand in for it while it
    // uploads. The failure mark belonged to the old material and goes too.
    if (entry.active.material != nullptr && !SameIdentity(*entry.active.material, requested)) {
        RetireNativePicaMaterial(entry.active);
        RetireNativePicaMaterial(entry.pending);
        entry.failed_revision = 0;
    }
    if (entry.active.material != nullptr && entry.active.material->generation == requested.generation) {
        return &entry.active;
    }
    // This generation has already failed, so it is not uploaded and reported again on each call.
    if (entry.failed_revision == requested.generation) return usable();

    NativePicaMaterialBundle& pending = entry.pending;
    // A pending bundle of the same generation is kept, since its row counts let the upload resume.
    // Any other is dropped and started over.
    if (pending.material == nullptr || pending.material->generation != requested.generation) {
        RetireNativePicaMaterial(pending);
        pending.material = material;
        if (entry.active.material != nullptr) {
            for (std::size_t slot = 0; slot < kMaterialMaps; ++slot) {
                if (SameImage(MaterialImage(*entry.active.material, slot), MaterialImage(requested, slot))) {
                    // Reuse is only marked here; the map stays in the active bundle, which is
                    // still being drawn. Slots 0 and 3 give the mask 1 + 8 = 9.
                    pending.reused_maps = static_cast<std::uint8_t>(pending.reused_maps | (1u << slot));
                }
            }
        }
    }

    try {
        if (!VulkanPicaTextureSteps::UploadNativePicaMaterialMaps(*this, pending, requested.hash)) return usable();
    } catch (const std::exception& failure) {
        RetireNativePicaMaterial(pending);
        entry.failed_revision = requested.generation;
        ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().ReportMaterialUploadFailure(
            requested.hash, requested.generation, NativePicaMaterialFailureReport(requested.hash, failure.what()));
        return usable();
    }

    // Nothing can send the upload back from here on, so the marked maps can leave the active
    // bundle. Clearing each source record keeps the retire below from giving up an image now in
    // use by the new bundle.
    for (std::size_t slot = 0; slot < kMaterialMaps; ++slot) {
        if ((pending.reused_maps & (1u << slot)) == 0) continue;
        pending.maps[slot] = std::move(entry.active.maps[slot]);
        entry.active.maps[slot] = TextureRecord{};
    }
    RetireNativePicaMaterial(entry.active);
    entry.active = std::move(pending);
    pending = NativePicaMaterialBundle{};
    // The new maps must not blend with frames drawn with the old ones.
    mPasses->mTemporalAa.ResetHistory();
    mFrameSettings->ForgetTaaHistory();
    return &entry.active;
}

// Returns true once each slot is uploaded, reused or without an image, and false when the budget
// stops it first. Progress is kept in uploaded_rows, so calling again with the same bundle
// continues there.
bool VulkanPicaTextureSteps::UploadNativePicaMaterialMaps(GfxRenderingAPIVulkan& r, NativePicaMaterialBundle& bundle,
                                                          std::uint64_t textureHash) {
    const RaziziPbrMaterial& material = *bundle.material;
    for (std::size_t slot = 0; slot < kMaterialMaps; ++slot) {
        const RaziziTextureReplacement* image = MaterialImage(material, slot);
        if (image == nullptr || (bundle.reused_maps & (1u << slot)) != 0) continue;
        // Checked before the row loop, so that an empty image cannot pass as uploaded.
        ValidateImage(*image);
        TextureRecord& map = bundle.maps[slot];
        std::uint32_t& done = bundle.uploaded_rows[slot];
        if (done >= image->height) continue;
        const std::uint64_t rowBytes = std::uint64_t{image->width} * 4;
        // Only whole rows are sent. With 1 MiB left, an image 1024 pixels wide has rows of 4096
        // bytes, so 256 rows fit; the next call then begins at row 256.
        const std::uint64_t fitting =
            NativePicaUploadBudgetRemaining(r.mPicaTextures->mNativePicaUploadedBytes) / rowBytes;
        const auto rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(image->height - done, fitting));
        // Leaving before the storage is created means that no image is made until at least one row
        // can go into it.
        if (rows == 0) return false;
        if (map.image == VK_NULL_HANDLE) {
            map.samplerState = kMaterialMapSampler;
            r.CreateNativePicaTextureStorage(map, image->width, image->height, 1, VK_FORMAT_R8G8B8A8_UNORM, false);
        }
        const std::span<const std::uint8_t> pixels(*image->rgba8);
        r.UploadNativePicaTextureRows(map, pixels.subspan(done * rowBytes, rows * rowBytes), image->width,
                                      image->height, 0, 1, VK_FORMAT_R8G8B8A8_UNORM, done, rows);
        done += rows;
        r.mPicaTextures->mNativePicaUploadedBytes += rows * rowBytes;
        // A partly filled map stays unready; the state below is set only after the last row.
        if (done < image->height) return false;
        map.uploadedLevels = 1;
        map.ready = true;
        map.contentStamp = textureHash;
        map.pixelIdentity = image->contentHash;
        r.RecreateSampler(map);
    }
    return true;
}

void GfxRenderingAPIVulkan::RetireNativePicaMaterial(NativePicaMaterialBundle& bundle) {
    VulkanPicaTextureCache::RetireMaterial(bundle, mTextureTables->mDeferredTextureDestroys[mFrame->Slot()]);
}

}  // namespace Fast
