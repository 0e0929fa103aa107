/*
 * Creates the Vulkan images behind PICA textures and records the copies that fill them. Building
 * an image from bytes makes the storage first, then sends one full-height upload per mip level,
 * and only then marks the record ready and makes its sampler. Both storage creation and row
 * uploads try the NRI route first and fall back to direct Vulkan calls when it returns false.
 * Uploads need an active frame, and the fallback copies take their space from a staging arena
 * belonging to the current frame slot. Bad sizes are reported by throwing, so a caller must be
 * ready to retire a half-built record.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan_pica/nri_pica_texture_image_owner.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/pica/pica_native_texture_rules.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

// These stages go into the barriers on both sides of a copy. A shader stage that samples these
// textures but is not named here would not be synchronised with the upload.
constexpr VkPipelineStageFlags kShaderStages =
    VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

// What a texture level is to the copy that writes it and to the shaders that sample it.
constexpr corvane_nri::VulkanImageUse kSampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                                               kShaderStages};

}  // namespace

// Makes the image and a view over all its levels, but writes no pixels and does not set the ready
// flag. uploadedLevels starts at 0 so that the caller raises it once the contents exist. With
// storage set, the fallback image also gets storage usage, which the records filled by GPU copies
// ask for.
void GfxRenderingAPIVulkan::CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t levels,
                                                           VkFormat format, bool storage) {
    record.width = width;
    record.height = height;
    record.mipLevels = levels;
    record.uploadedLevels = 0;

    Tavro::NriPicaTextureImage owned;
    // When the owner makes the image, nriOwned records that fact and record.memory is not written
    // here. The fallback below instead fills record.memory with an allocation of its own, so the
    // two kinds of record differ in what has to be released.
    if (VulkanPicaTargetCalls::TextureImageOwner(*mPicaTargets).Create(width, height, format, levels, owned, storage)) {
        record.image = owned.image;
        record.view = owned.sampled_view;
        record.nriOwned = true;
        ++mPicaTextures->mNativePicaTextureStats.nriImages;
        mDiagnostics->RecordNriPicaTextureImage(true);
        return;
    }

    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                    (storage ? VkImageUsageFlags{VK_IMAGE_USAGE_STORAGE_BIT} : VkImageUsageFlags{0});
    CreateNativePicaDeviceImage({width, height, levels, format, VK_SAMPLE_COUNT_1_BIT, usage},
                                {"vkCreateImage(native PICA texture)", "vkAllocateMemory(native PICA texture)",
                                 "vkBindImageMemory(native PICA texture)"},
                                CheckNativeVk, record.image, record.memory);

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = record.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, 1};
    CheckNativeVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &record.view),
                  "vkCreateImageView(native PICA texture)");
}

// Expects one tightly packed buffer of four-byte texels, largest level first, whose size must
// match the whole requested chain, surplus levels included. If an upload throws part way, the
// record already holds an image and perhaps recorded copies, while ready has not been set.
void GfxRenderingAPIVulkan::CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> bytes,
                                                         std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t levels, VkFormat format, bool storage) {
    const std::optional<std::uint64_t> chain = NativePicaDecodedMipChainSize(width, height, levels);
    if (!chain || bytes.empty() || bytes.size() != *chain) {
        throw std::runtime_error("native PICA texture upload size is invalid");
    }
    // Vulkan refuses levels past 1 x 1; the chain's surplus 1 x 1 levels are left out.
    const auto complete = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    // For an 8 x 8 texture, bit_width(8) is 4, which gives the levels 8, 4, 2 and 1. A request for
    // 5 levels therefore makes an image of 4, and the loop leaves the chain's last bytes unread.
    const std::uint32_t imageLevels = std::min(levels, complete);
    CreateNativePicaTextureStorage(record, width, height, imageLevels, format, storage);
    std::size_t offset = 0;
    for (std::uint32_t level = 0; level < imageLevels; ++level) {
        const std::uint32_t w = std::max<std::uint32_t>(1, width >> level);
        const std::uint32_t h = std::max<std::uint32_t>(1, height >> level);
        const std::size_t size = std::size_t{w} * h * 4;
        // Row 0 with the full height h replaces the whole level. The offset then moves on by that
        // level's size, so an 8 x 8 texture reads its second level from byte 256.
        UploadNativePicaTextureRows(record, bytes.subspan(offset, size), w, h, level, imageLevels, format, 0, h);
        offset += size;
    }
    // Set only after the last level has been handed over, so a ready record has its full chain
    // recorded for upload.
    record.uploadedLevels = imageLevels;
    record.ready = true;
    RecreateSampler(record);
}

// Uploads a band of whole rows into one mip level, where width and height are the size of that
// level and not of the base. A level may be sent in several bands, but the band starting at row 0
// must come first, because the fallback path treats it as the start of the level's contents.
void GfxRenderingAPIVulkan::UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> bytes,
                                                        std::uint32_t width, std::uint32_t height, std::uint32_t level,
                                                        std::uint32_t levels, VkFormat format, std::uint32_t firstRow,
                                                        std::uint32_t rowCount) {
    // Testing firstRow against height first keeps the subtraction from wrapping. With height 64
    // and firstRow 48, up to 16 rows are accepted. The byte count is worked out in 64 bits so that
    // a large product is not cut short before the comparison.
    if (firstRow > height || rowCount == 0 || rowCount > height - firstRow ||
        bytes.size() != std::uint64_t{width} * rowCount * 4) {
        throw std::runtime_error("native PICA texture upload region is invalid");
    }
    if (!mFrame->mFrameActive) throw std::runtime_error("native PICA texture upload outside an active frame");
    // Vulkan does not allow buffer-to-image copies inside a render pass, so open passes are ended
    // before either upload route runs.
    EndNativePicaAndLegacyPasses();

    const std::uint32_t slot = mFrame->Slot();
    Tavro::NriPicaTextureUploadDesc upload;
    upload.frame_slot = slot;
    upload.frame_identity = mFrame->mFrameCounter;
    upload.image = record.image;
    upload.format = format;
    upload.width = width;
    upload.height = height;
    upload.mip_level = level;
    upload.mip_count = levels;
    upload.data = bytes;
    upload.first_row = firstRow;
    upload.row_count = rowCount;
    if (mPicaTextures->mNriPicaTextureUploads.Execute(upload)) {
        ++mPicaTextures->mNativePicaTextureStats.nriUploads;
        mPicaTextures->mNativePicaTextureStats.nriUploadBytes += mPicaTextures->mNriPicaTextureUploads.LastUploadedBytes();
        mDiagnostics->RecordNriPicaTextureUpload(true, mPicaTextures->mNriPicaTextureUploads.LastUploadedBytes());
        return;
    }

    // The staging arena is the complete path when the render-interface pass is unavailable.
    BufferAllocation& arena = mPicaTextures->mNativePicaStagingArenas[slot];
    // Rounds the used size up to a multiple of 16, so 100 used bytes put the next upload at 112.
    // The check below compares offset with the capacity before subtracting, which keeps the
    // remaining space from wrapping below zero.
    const VkDeviceSize offset = (mPicaTextures->mNativePicaStagingUsed[slot] + 15) / 16 * 16;
    if (offset > mPicaTextures->mNativePicaStagingCapacity || bytes.size() > mPicaTextures->mNativePicaStagingCapacity - offset) {
        throw std::runtime_error("native PICA texture exceeds the per-frame upload arena");
    }
    // The arena is made on a slot's first fallback upload and at full capacity, so later uploads
    // in that slot reuse it. Host-coherent memory is what lets the memcpy below go without an
    // explicit flush.
    if (arena.buffer == VK_NULL_HANDLE) {
        arena = CreateBuffer(mPicaTextures->mNativePicaStagingCapacity, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    }
    std::memcpy(static_cast<std::uint8_t*>(arena.mapped) + offset, bytes.data(), bytes.size());
    // The GPU reads these bytes when the command buffer executes, not when the copy is recorded.
    // Each upload therefore takes a fresh range, and a range must stay untouched until its
    // commands have finished.
    mPicaTextures->mNativePicaStagingUsed[slot] = offset + bytes.size();

    const VkCommandBuffer commands = mFrame->CommandBuffer(slot);
    // The first band starts from an empty use, as nothing in the level needs keeping. Later bands
    // start from kSampled, the state the closing barrier leaves, so the rows already written
    // survive the layout change.
    const bool fresh = firstRow == 0;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
    corvane_nri::CmdVulkanImageBarrier(commands, record.image, range, fresh ? corvane_nri::VulkanImageUse{} : kSampled,
                                       corvane_nri::kVulkanTransferWrite);
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    copy.imageOffset = {0, static_cast<std::int32_t>(firstRow), 0};
    copy.imageExtent = {width, rowCount, 1};
    vkCmdCopyBufferToImage(commands, arena.buffer, record.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    corvane_nri::CmdVulkanImageBarrier(commands, record.image, range, corvane_nri::kVulkanTransferWrite, kSampled);
}

// Hands the record to the current slot's deferred-destroy list instead of destroying it on the
// spot, because commands already recorded this frame may still refer to its image or view.
void GfxRenderingAPIVulkan::RetireNativePicaTexture(TextureRecord& record) {
    VulkanPicaTextureCache::Retire(record, mTextureTables->mDeferredTextureDestroys[mFrame->Slot()]);
}

}  // namespace Fast
