/*
 * Creates, fills and releases the GPU objects behind the legacy interface: buffers, per-slot frame
 * resources, textures with their samplers, and cached pipelines. A texture starts as an empty
 * record, gets its image from UploadTexture, takes further mip levels in order and has its sampler
 * remade when its state or level count changes. Uploads and layout changes run in immediate
 * command buffers that wait for the graphics queue, apart from the frame's own recording. Objects
 * a submitted frame may still read are retired for later or destroyed after a device wait, so the
 * order of release matters.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan_pica/nri_pica_texture_image_owner.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_state.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache_calls.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/backends/vulkan/imgui/imgui_vulkan_backend.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_pipeline.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

namespace {

constexpr VkDeviceSize kFrameVertexBufferBytes = 0x4000000;
constexpr VkDeviceSize kFrameUniformBufferBytes = 0x400000;
constexpr VkBufferUsageFlags kUniformBufferUsage =
    VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
// Transfer source too, so that read-backs (screenshots, tests) can copy a texture out.
constexpr VkImageUsageFlags kTextureUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
// Coherent memory needs no explicit flush, so a plain memcpy into the mapping is visible to
// commands submitted afterwards.
constexpr VkMemoryPropertyFlags kHostMemory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// What a draw reads where the geometry guide has no data: zero position and normal, full weight.
constexpr VkClearColorValue kPicaGeometryGuideClear{.uint32 = {0, 0, 0, 0x3F800000}};

// Codes 1, 3 and 5 are linear within a level, others nearest. For minification
// TextureSamplerCreateInfo also reads the mipmap mode from the code: 3 is linear within the
// nearest level, 4 is nearest but blended across levels, 5 is linear in both.
VkFilter FilterFromCode(std::uint8_t code) {
    return code == 1 || code == 3 || code == 5 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

VkSamplerAddressMode AddressModeFromCode(std::uint8_t code) {
    switch (code) {
        case 0: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case 2: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

// Bit value 2 wins over bit value 1.
std::uint8_t AddressCodeFromWrap(std::uint32_t wrap) {
    // The results are the codes AddressModeFromCode reads: a wrap of 3 gives 0 (clamp), 1 gives 2
    // (mirrored), 0 gives 1 (repeat).
    if ((wrap & 2u) != 0) return 0;
    if ((wrap & 1u) != 0) return 2;
    return 1;
}

VkImageSubresourceRange ColorLevels(std::uint32_t baseMip, std::uint32_t mipCount) {
    return {VK_IMAGE_ASPECT_COLOR_BIT, baseMip, mipCount, 0, 1};
}

// Rows in the buffer are tightly packed, since the row length is left at 0. The level must already
// be in the transfer destination layout; no barrier is recorded here.
void RecordCopy(VkCommandBuffer commands, VkBuffer buffer, VkImage image, std::uint32_t width, std::uint32_t height,
                std::uint32_t mipLevel) {
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mipLevel, 0, 1};
    copy.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commands, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
}

bool SameSamplerExceptMinLevel(const Renderer3ds::NativeSamplerState& a, const Renderer3ds::NativeSamplerState& b) {
    return a.min_filter == b.min_filter && a.mag_filter == b.mag_filter && a.wrap_s == b.wrap_s &&
           a.wrap_t == b.wrap_t && a.lod_bias == b.lod_bias && a.max_level == b.max_level;
}

// Records the state; true when the record needs a new sampler. The minimum level only narrows minLod
// within what was uploaded; it alone never costs a sampler.
bool ApplySamplerState(VulkanTextureRecord& record, const Renderer3ds::NativeSamplerState& state) {
    // Stored even when no sampler exists yet, so parameters set before the first upload take
    // effect once CreateTextureImage makes one.
    record.samplerState = state;
    return !(record.samplerCreatedWithValid && SameSamplerExceptMinLevel(record.samplerCreatedWith, state));
}

// The uses a texture moves between: fresh, written by a copy, read by fragment shaders.
constexpr corvane_nri::VulkanImageUse kFreshTexture{};
constexpr corvane_nri::VulkanImageUse kSampledTexture{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};

}  // namespace

// Both LOD bounds are held within the uploaded levels, which keeps sampling off levels without
// data. With 3 levels uploaded, top is 2: a max_level of 8 gives maxLod 2, and a min_level of 5
// gives minLod 2.
VkSamplerCreateInfo TextureSamplerCreateInfo(const Renderer3ds::NativeSamplerState& state,
                                             std::uint32_t uploadedLevels) {
    // The test keeps 0 - 1 from wrapping around in unsigned arithmetic.
    const float top = uploadedLevels > 0 ? static_cast<float>(uploadedLevels - 1) : 0.0f;
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = FilterFromCode(state.mag_filter);
    info.minFilter = FilterFromCode(state.min_filter);
    info.mipmapMode = state.min_filter == 4 || state.min_filter == 5 ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                     : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = AddressModeFromCode(state.wrap_s);
    info.addressModeV = AddressModeFromCode(state.wrap_t);
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.mipLodBias = state.lod_bias;
    info.minLod = std::min(top, static_cast<float>(state.min_level));
    info.maxLod = std::min(top, static_cast<float>(state.max_level));
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return info;
}

// The caller owns the result and gives it back through DestroyBuffer. With map set the memory
// stays mapped until then, and memoryProperties must include host visibility.
GfxRenderingAPIVulkan::BufferAllocation GfxRenderingAPIVulkan::CreateBuffer(VkDeviceSize size,
                                                                             VkBufferUsageFlags usage,
                                                                             VkMemoryPropertyFlags memoryProperties,
                                                                             bool map) {
    BufferAllocation allocation;
    allocation.size = size;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    CheckVk(vkCreateBuffer(mCore->mDevice, &info, nullptr, &allocation.buffer), "vkCreateBuffer");
    try {
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(mCore->mDevice, allocation.buffer, &requirements);
        VkMemoryAllocateInfo memory{};
        memory.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The driver may ask for more than the requested size, so its figure is allocated while
        // the record keeps the requested one.
        memory.allocationSize = requirements.size;
        memory.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, memoryProperties);
        CheckVk(vkAllocateMemory(mCore->mDevice, &memory, nullptr, &allocation.memory), "vkAllocateMemory(buffer)");
        ++mDeviceMemoryAllocations;
        CheckVk(vkBindBufferMemory(mCore->mDevice, allocation.buffer, allocation.memory, 0), "vkBindBufferMemory");
        if (map)
            CheckVk(vkMapMemory(mCore->mDevice, allocation.memory, 0, size, 0, &allocation.mapped),
                    "vkMapMemory(buffer)");
    } catch (...) {
        // A half-made buffer would otherwise leak: the caller never sees the record.
        DestroyBuffer(allocation);
        throw;
    }
    return allocation;
}

// Accepts a partly made allocation, as CreateBuffer's error path passes one, and resets it, so a
// second call finds nothing to free. There is no wait: the GPU must be done with the buffer.
void GfxRenderingAPIVulkan::DestroyBuffer(BufferAllocation& allocation) {
    if (mCore->mDevice == VK_NULL_HANDLE) return;
    // Forgotten before it is destroyed, because the driver may give the same handle value to a
    // later buffer.
    if (allocation.buffer != VK_NULL_HANDLE) mNriInterop.ForgetBuffer(allocation.buffer);
    if (allocation.mapped != nullptr) vkUnmapMemory(mCore->mDevice, allocation.memory);
    if (allocation.buffer != VK_NULL_HANDLE) vkDestroyBuffer(mCore->mDevice, allocation.buffer, nullptr);
    if (allocation.memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, allocation.memory, nullptr);
    allocation = {};
}

void GfxRenderingAPIVulkan::CreateFrameResources() {
    // The counts are for a whole pool and are shared by its 4096 sets: 36864 image samplers
    // average 9 a set, 24576 uniform buffers 6. Three storage buffers for each of 4096 sets take
    // 12288 of the 16384, leaving 4096 for other passes.
    const std::array<VkDescriptorPoolSize, 5> poolSizes{{
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 36864},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, 4096},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 24576},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 4096},
        // Three per native PICA set (surface lighting, material and seams) beside the other passes' own.
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16384},
    }};
    for (FrameResources& frame : mFrame->AllResources()) {
        frame.vertexBuffer = CreateBuffer(kFrameVertexBufferBytes,
                                          VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                              VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                          kHostMemory, true);
        frame.uniformBuffer = CreateBuffer(kFrameUniformBufferBytes, kUniformBufferUsage, kHostMemory, true);
        // Made without the flag for freeing single sets, so its sets go back only when the whole
        // pool is reset or destroyed.
        VkDescriptorPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool.maxSets = 4096;
        pool.poolSizeCount = static_cast<std::uint32_t>(poolSizes.size());
        pool.pPoolSizes = poolSizes.data();
        CheckVk(vkCreateDescriptorPool(mCore->mDevice, &pool, nullptr, &frame.descriptorPool),
                "vkCreateDescriptorPool");
    }
}

// Makes room for one block in the current slot's uniform buffer without reserving it. A
// replacement holds the larger of the request and twice the old size: from 4 MiB, a 1 MiB request
// that no longer fits gives 8 MiB, a 10 MiB one gives 10. Earlier contents are not copied, because
// draws already recorded keep reading the old buffer.
void GfxRenderingAPIVulkan::EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) {
    FrameResources& frame = mFrame->Resources();
    // Rounds the cursor up; alignment must be a power of two. A cursor of 100 at alignment 64
    // gives 163 & ~63 = 128.
    const VkDeviceSize offset = (frame.uniformCursor + alignment - 1) & ~(alignment - 1);
    const VkDeviceSize size = frame.uniformBuffer.size;
    // Testing offset first keeps size - offset from wrapping when rounding has passed the end.
    if (offset <= size && size - offset >= bytes) return;

    // The slot's frame may still read the old buffer: it goes once the slot's fence was next waited.
    BufferAllocation grown = CreateBuffer(std::max(bytes, 2 * size), kUniformBufferUsage, kHostMemory, true);
    // Queued only after the new buffer exists, so a failed creation leaves the slot as it was.
    frame.deferredBufferDestroys.push_back(frame.uniformBuffer);
    frame.uniformBuffer = grown;
    frame.uniformCursor = 0;
    frame.textureDescriptors.clear();  // their sets name the old buffer
    // The new buffer starts without contents, so what was remembered of the lighting block for
    // this slot is dropped too.
    VulkanPicaDrawSteps::ForgetNativePicaSurfaceLightingBlock(*mPicaDraw, mFrame->Slot());
}

void GfxRenderingAPIVulkan::CreateFallbackTexture() {
    const std::uint32_t white = 0xFFFFFFFFu;
    CreateTextureImage(mTextureTables->mWhiteFallbackTexture, reinterpret_cast<const std::uint8_t*>(&white), 1, 1);

    TextureRecord& guide = mTextureTables->mGeometryGuideFallback;
    // AllocateTextureImage takes the size and level count from the record, so they are set before
    // it runs.
    guide.width = 1;
    guide.height = 1;
    guide.mipLevels = 1;
    VulkanLegacySteps::AllocateTextureImage(
        *this, guide, VK_FORMAT_R32G32B32A32_UINT,
        {"vkCreateImage(geometry guide fallback)", "vkAllocateMemory(geometry guide fallback)",
         "vkBindImageMemory(geometry guide fallback)"});

    TransitionImageLayout(guide.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    const VkCommandBuffer commands = BeginImmediateCommands();
    const VkImageSubresourceRange range = ColorLevels(0, 1);
    // The integer format stores the clear words unchanged; the last, 0x3F800000, is the bit
    // pattern of the float 1.0.
    vkCmdClearColorImage(commands, guide.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &kPicaGeometryGuideClear, 1,
                         &range);
    EndImmediateCommands(commands);
    TransitionImageLayout(guide.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = guide.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R32G32B32A32_UINT;
    view.subresourceRange = range;
    CheckVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &guide.view),
            "vkCreateImageView(geometry guide fallback)");
    // TransitionImageLayout sees only the image handle, so the record's layout is set by hand.
    guide.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    guide.created = true;
}

// Makes no view or sampler. Each handle is stored as soon as it exists, and DestroyTexture goes by
// the handles rather than by the created flag, so it can release a record that failed halfway.
void VulkanLegacySteps::AllocateTextureImage(GfxRenderingAPIVulkan& r, TextureRecord& record, VkFormat format,
                                             const NativePicaDeviceImageTexts& texts) {
    // Another check can be installed in the texture tables. It must not return on failure, since
    // the next call uses the handle just made.
    void (*const check)(VkResult, const char*) =
        r.mTextureTables->mTextureImageCheck != nullptr ? r.mTextureTables->mTextureImageCheck : &CheckVk;
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = format;
    image.extent = {record.width, record.height, 1};
    image.mipLevels = record.mipLevels;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = kTextureUsage;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(r.mCore->mDevice, &image, nullptr, &record.image), texts.create);
    record.nriImage = record.image;
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(r.mCore->mDevice, record.image, &requirements);
    VkMemoryAllocateInfo memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    memory.allocationSize = requirements.size;
    memory.memoryTypeIndex = r.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    check(vkAllocateMemory(r.mCore->mDevice, &memory, nullptr, &record.memory), texts.allocate);
    check(vkBindImageMemory(r.mCore->mDevice, record.image, record.memory, 0), texts.bind);
}

// Replaces whatever image the record had. DestroyTexture leaves samplerState alone, so the new
// image is sampled with the settings of the old one.
void GfxRenderingAPIVulkan::CreateTextureImage(TextureRecord& record, const std::uint8_t* rgba8, std::uint32_t width,
                                               std::uint32_t height) {
    if (record.created) {
        // Frames in flight may still sample the old image.
        CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(replace texture)");
        DestroyTexture(record);
    }
    record.width = width;
    record.height = height;
    // A full chain down to 1 by 1, by the longer side: 64 by 16 has bit_width(64) = 7 levels, 5 by
    // 3 has 3 (longer side 5, 2, 1).
    record.mipLevels = static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
    // Zero makes the upload below count as the first one, which starts from the undefined layout.
    record.uploadedLevels = 0;

    VulkanLegacySteps::AllocateTextureImage(
        *this, record, VK_FORMAT_R8G8B8A8_UNORM,
        {"vkCreateImage(texture)", "vkAllocateMemory(texture)", "vkBindImageMemory(texture)"});

    UploadTextureLevel(record, 0, rgba8, width, height);
    // Every level is sampleable before it holds data.
    if (record.mipLevels > 1) {
        // The view covers the whole chain, and UploadTextureLevel later takes these levels as
        // already in the sampled layout.
        TransitionImageLayout(record.image, 1, record.mipLevels - 1, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = record.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = ColorLevels(0, record.mipLevels);
    CheckVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &record.view), "vkCreateImageView(texture)");
    record.created = true;
    // Comes after the upload because maxLod is derived from uploadedLevels, which is 1 by now.
    RecreateSampler(record);
}

// Copies one level through a temporary staging buffer and leaves it in the sampled layout. rgba8
// must hold width * height * 4 tightly packed bytes, and the record's image must exist.
void GfxRenderingAPIVulkan::UploadTextureLevel(TextureRecord& record, std::uint32_t level, const std::uint8_t* rgba8,
                                               std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying: 32768 by 32768 at 4 bytes is 2^32, which would be 0 in 32 bits.
    const VkDeviceSize bytes = VkDeviceSize{width} * height * 4;
    BufferAllocation staging = CreateBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHostMemory, true);
    try {
        std::memcpy(staging.mapped, rgba8, bytes);
        // Only level 0 of a new image comes from the undefined layout; the others were moved to
        // the sampled one when the image was made, and a repeated upload finds its level there
        // too.
        const bool firstUpload = level == 0 && record.uploadedLevels == 0;
        const VkImageSubresourceRange range = ColorLevels(level, 1);
        const VkCommandBuffer commands = BeginImmediateCommands();
        corvane_nri::CmdVulkanImageBarrier(commands, record.image, range,
                                           firstUpload ? kFreshTexture : kSampledTexture,
                                           corvane_nri::kVulkanTransferWrite);
        RecordCopy(commands, staging.buffer, record.image, width, height, level);
        corvane_nri::CmdVulkanImageBarrier(commands, record.image, range, corvane_nri::kVulkanTransferWrite,
                                           kSampledTexture);
        EndImmediateCommands(commands);
    } catch (...) {
        DestroyBuffer(staging);
        throw;
    }
    DestroyBuffer(staging);
    // Grows only when the next level in order arrives: at 2, uploading level 2 gives 3, while
    // repeating level 1 keeps 2.
    if (level == record.uploadedLevels) record.uploadedLevels = level + 1;
}

// Any pair of layouts outside the three below throws before a command buffer is allocated.
// Starting from undefined lets the driver discard the old contents, so use it only for levels
// without data worth keeping.
void GfxRenderingAPIVulkan::TransitionImageLayout(VkImage image, std::uint32_t baseMip, std::uint32_t mipCount,
                                                  VkImageLayout from, VkImageLayout to) {
    corvane_nri::VulkanImageUse source;
    corvane_nri::VulkanImageUse destination;
    if (from == VK_IMAGE_LAYOUT_UNDEFINED && to == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        source = kFreshTexture;
        destination = corvane_nri::kVulkanTransferWrite;
    } else if (from == VK_IMAGE_LAYOUT_UNDEFINED && to == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        source = kFreshTexture;
        destination = kSampledTexture;
    } else if (from == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL && to == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        source = corvane_nri::kVulkanTransferWrite;
        destination = kSampledTexture;
    } else {
        throw std::runtime_error("unsupported TAVRO Vulkan image layout transition");
    }
    const VkCommandBuffer commands = BeginImmediateCommands();
    corvane_nri::CmdVulkanImageBarrier(commands, image, ColorLevels(baseMip, mipCount), source, destination);
    EndImmediateCommands(commands);
}

// Adds no barriers: the caller moves the level to the transfer destination layout before and to
// the sampled one after.
void GfxRenderingAPIVulkan::CopyBufferToImage(VkBuffer buffer, VkImage image, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t mipLevel) {
    const VkCommandBuffer commands = BeginImmediateCommands();
    RecordCopy(commands, buffer, image, width, height, mipLevel);
    EndImmediateCommands(commands);
}

// Hands out a one-time buffer, already recording, from the frame's command pool. Pass it to
// EndImmediateCommands, which submits and frees it.
VkCommandBuffer GfxRenderingAPIVulkan::BeginImmediateCommands() {
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = mFrame->CommandPool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    CheckVk(vkAllocateCommandBuffers(mCore->mDevice, &allocate, &commands), "vkAllocateCommandBuffers(immediate)");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult result = vkBeginCommandBuffer(commands, &begin);
    // Freed before the check throws, because the caller never receives this handle.
    if (result != VK_SUCCESS) vkFreeCommandBuffers(mCore->mDevice, mFrame->CommandPool(), 1, &commands);
    CheckVk(result, "vkBeginCommandBuffer(immediate)");
    return commands;
}

void GfxRenderingAPIVulkan::EndImmediateCommands(VkCommandBuffer commands) {
    // The buffer goes back to the pool however the submission ends.
    struct Release {
        VkDevice device;
        VkCommandPool pool;
        VkCommandBuffer commands;
        ~Release() { vkFreeCommandBuffers(device, pool, 1, &commands); }
    } release{mCore->mDevice, mFrame->CommandPool(), commands};
    CheckVk(vkEndCommandBuffer(commands), "vkEndCommandBuffer(immediate)");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    CheckVk(SubmitToGraphicsQueue(submit, VK_NULL_HANDLE), "vkQueueSubmit(immediate)");
    // Waits for the whole queue, not just this buffer, so callers may free staging data at once
    // but pay a stall for each call.
    CheckVk(WaitForGraphicsQueue(), "vkQueueWaitIdle(immediate)");
}

// Destroys at once, waiting for the device only when an ImGui handle has to go: callers first make
// sure that no frame in flight uses the texture. Size, sampler state and cpuCopy survive, so
// CreateTextureImage can fill the record again.
void GfxRenderingAPIVulkan::DestroyTexture(TextureRecord& record) {
    try {
        ReleaseGuiTexture(record);
    } catch (const std::runtime_error&) {
        // The handle is released either way; a lost device shows at the next submission.
    }
    if (mCore->mDevice == VK_NULL_HANDLE) return;
    if (record.copyBaseFill != nullptr) {
        DestroyTexture(*record.copyBaseFill);
        record.copyBaseFill.reset();
    }
    // The caches that know this image by handle are told before it is destroyed, since a later
    // image may get the same value.
    if (record.nriImage != VK_NULL_HANDLE) mNriInterop.ForgetTexture(record.nriImage);
    VulkanPicaTextureCacheCalls::ForgetUploadedImage(*mPicaTextures, record.image);
    mDisplayPath->mNriPicaDisplayCopy.ForgetTexture(record.image);
    if (record.sampler != VK_NULL_HANDLE) vkDestroySampler(mCore->mDevice, record.sampler, nullptr);
    // The texture image owner releases its image together with the views it made.
    if (record.nriOwned) {
        VulkanPicaTargetCalls::TextureImageOwner(*mPicaTargets).Destroy(record.image);
    } else {
        if (record.view != VK_NULL_HANDLE) vkDestroyImageView(mCore->mDevice, record.view, nullptr);
        // An external image and its memory belong to someone else; only the view and sampler go.
        if (!record.externalImage) {
            if (record.image != VK_NULL_HANDLE) vkDestroyImage(mCore->mDevice, record.image, nullptr);
            if (record.memory != VK_NULL_HANDLE) vkFreeMemory(mCore->mDevice, record.memory, nullptr);
        }
    }
    record.uploadedLevels = 0;
    record.image = VK_NULL_HANDLE;
    record.nriImage = VK_NULL_HANDLE;
    record.memory = VK_NULL_HANDLE;
    record.view = VK_NULL_HANDLE;
    record.sampler = VK_NULL_HANDLE;
    record.samplerCreatedWithValid = false;
    record.nriOwned = false;
    record.externalImage = false;
    record.created = false;
}

// The ImGui descriptor was made with the old sampler, so it goes first; GetTextureById makes a new
// one on demand.
void GfxRenderingAPIVulkan::RecreateSampler(TextureRecord& record) {
    ReleaseGuiTexture(record);
    if (!record.created && record.image == VK_NULL_HANDLE) return;
    // Retired rather than destroyed, as frames in flight may still sample with it.
    if (record.sampler != VK_NULL_HANDLE) mTextureTables->mRetiredSamplers.push_back(record.sampler);
    // Cleared before creation so that a failure cannot leave the retired handle in the record, to
    // be destroyed a second time.
    record.sampler = VK_NULL_HANDLE;

    const VkSamplerCreateInfo info = TextureSamplerCreateInfo(record.samplerState, record.uploadedLevels);
    CheckVk(vkCreateSampler(mCore->mDevice, &info, nullptr, &record.sampler), "vkCreateSampler");
    record.samplerCreatedWith = record.samplerState;
    record.samplerCreatedWithValid = true;
}

// The set comes from the current slot's pool and is valid only until that pool is reset.
VkDescriptorSet GfxRenderingAPIVulkan::AllocateTextureDescriptorSet() {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = mFrame->Resources().descriptorPool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &mLegacy->mCompatDescriptorSetLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    CheckVk(vkAllocateDescriptorSets(mCore->mDevice, &info, &set), "vkAllocateDescriptorSets");
    return set;
}

void GfxRenderingAPIVulkan::DestroyRetiredTexture(TextureRecord& record) {
    // No frame in flight draws with its ImGui handle any more: no device wait.
    if (record.guiTexture != VK_NULL_HANDLE && mImGuiBackendInitialized) {
        ImGui_ImplVulkan_RemoveTexture(record.guiTexture);
    }
    // Cleared here so that ReleaseGuiTexture, called from DestroyTexture, returns at once instead
    // of waiting for the device.
    record.guiTexture = VK_NULL_HANDLE;
    DestroyTexture(record);
}

void GfxRenderingAPIVulkan::ReleaseGuiTexture(TextureRecord& record) {
    if (record.guiTexture == VK_NULL_HANDLE) return;
    // A frame in flight may still draw with the descriptor.
    const VkResult idle = WaitForDeviceIdle();
    if (mImGuiBackendInitialized) ImGui_ImplVulkan_RemoveTexture(record.guiTexture);
    record.guiTexture = VK_NULL_HANDLE;
    // Checked only after the handle is gone: DestroyTexture swallows this error and relies on the
    // release having happened.
    CheckVk(idle, "vkDeviceWaitIdle(release GUI texture)");
}

std::uint32_t GfxRenderingAPIVulkan::NewTexture() {
    const std::uint32_t id = mTextureTables->mNextTextureId++;
    mTextureTables->mTextures[id] = TextureRecord{};
    return id;
}

// Also makes the slot the target of UploadTexture and UploadTextureMipLevel. The id is stored
// unchecked; an out-of-range slot changes nothing.
void GfxRenderingAPIVulkan::SelectTexture(int slot, std::uint32_t texture) {
    if (slot < 0 || slot >= static_cast<int>(mTextureTables->mTextureSlots.size())) return;
    mTextureTables->mActiveTextureSlot = static_cast<std::uint32_t>(slot);
    mTextureTables->mTextureSlots[mTextureTables->mActiveTextureSlot] = texture;
}

void GfxRenderingAPIVulkan::UploadTexture(const std::uint8_t* rgba8, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t id = mTextureTables->mTextureSlots[mTextureTables->mActiveTextureSlot];
    if (rgba8 == nullptr || width == 0 || height == 0 || id == 0) return;
    TextureRecord& record = mTextureTables->mTextures[id];
    record.cpuCopy.assign(rgba8, rgba8 + std::size_t{width} * height * 4);
    CreateTextureImage(record, rgba8, width, height);
}

// The caller gives the level's own size. A 16 by 16 texture has 5 levels: after level 0,
// uploadedLevels is 1, so level 1 is accepted and level 2 is refused until level 1 is in.
bool GfxRenderingAPIVulkan::UploadTextureMipLevel(std::uint32_t level, const std::uint8_t* rgba8, std::uint32_t width,
                                                  std::uint32_t height) {
    // Level 0 goes through UploadTexture, which makes the image.
    if (level == 0 || rgba8 == nullptr || width == 0 || height == 0) return false;
    TextureRecord* record = mTextureTables->SlotTexture(static_cast<int>(mTextureTables->mActiveTextureSlot));
    if (record == nullptr || !record->created) return false;
    // A level may be uploaded again, or the next one in order, never one beyond it.
    if (level >= record->mipLevels || level > record->uploadedLevels) return false;
    const std::uint32_t before = record->uploadedLevels;
    UploadTextureLevel(*record, level, rgba8, width, height);
    if (record->uploadedLevels != before) RecreateSampler(*record);  // maxLod covers the new level
    return true;
}

void GfxRenderingAPIVulkan::SetSamplerParameters(int slot, bool linear, std::uint32_t wrapS, std::uint32_t wrapT) {
    TextureRecord* record = mTextureTables->SlotTexture(slot);
    if (record == nullptr) return;
    // Starts from the stored state, so LOD bias and level bounds set through
    // SetNativeSamplerParameters survive.
    Renderer3ds::NativeSamplerState state = record->samplerState;
    state.min_filter = state.mag_filter = linear ? 1 : 0;
    state.wrap_s = AddressCodeFromWrap(wrapS);
    state.wrap_t = AddressCodeFromWrap(wrapT);
    if (ApplySamplerState(*record, state)) RecreateSampler(*record);
}

// True means the state was stored, even if no image exists yet to make a sampler for.
bool GfxRenderingAPIVulkan::SetNativeSamplerParameters(int slot, const Renderer3ds::NativeSamplerState& sampler) {
    TextureRecord* record = mTextureTables->SlotTexture(slot);
    if (record == nullptr) return false;
    if (ApplySamplerState(*record, sampler)) RecreateSampler(*record);
    return true;
}

void GfxRenderingAPIVulkan::DeleteTexture(std::uint32_t texture) {
    const auto found = mTextureTables->mTextures.find(texture);
    if (found == mTextureTables->mTextures.end()) return;
    // Frames in flight may still sample it. It goes after their fence rather than a device wait, which
    // would stall the frame and race the present worker's use of its queue.
    if (mCore->mDevice != VK_NULL_HANDLE) {
        // The record moves with its handles to the retirement slot, so erasing the map entry below
        // destroys no Vulkan object.
        mTextureTables->mDeferredTextureDestroys[mFrame->RetirementSlot()].push_back(std::move(found->second));
    }
    // Slots holding the identifier keep it; they find no texture from now on.
    mTextureTables->mTextures.erase(found);
}

void GfxRenderingAPIVulkan::SetTextureFilter(FilteringMode mode) { mTextureTables->mTextureFilter = mode; }

FilteringMode GfxRenderingAPIVulkan::GetTextureFilter() { return mTextureTables->mTextureFilter; }

// Gives ImGui a handle for the texture, made on first request and kept in the record.
// RecreateSampler and DestroyTexture release it, so ask again for each use instead of holding on
// to it.
void* GfxRenderingAPIVulkan::GetTextureById(int texture) {
    const auto found = mTextureTables->mTextures.find(static_cast<std::uint32_t>(texture));
    if (found == mTextureTables->mTextures.end() || !found->second.created) return nullptr;
    if (!InitImGuiBackend()) return nullptr;
    TextureRecord& record = found->second;
    if (record.guiTexture == VK_NULL_HANDLE) {
        record.guiTexture = ImGui_ImplVulkan_AddTexture(record.sampler, record.view, record.layout);
    }
    return record.guiTexture;
}

GfxRenderingAPIVulkan::PipelineKey GfxRenderingAPIVulkan::BuildPipelineKey(const VulkanShaderProgram& program) const {
    // The braces fill LegacyPipelineDrawState by position; its first three members are bools, so a
    // changed order would compile and mix them up.
    return MakeLegacyPipelineKey(program, {mDepthTest, mDepthMask, mZmodeDecal, mLegacy->mCullMode, mLegacy->mBlendState});
}

// Needs a program whose two modules are compiled. A failed creation throws before anything is
// cached.
VkPipeline GfxRenderingAPIVulkan::GetOrCreatePipeline(const VulkanShaderProgram& program) {
    const PipelineKey key = BuildPipelineKey(program);
    if (const auto found = mLegacy->mPipelines.find(key); found != mLegacy->mPipelines.end()) return found->second;

    const LegacyPipelineDescription description = BuildLegacyPipelineDescription(key, program);
    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = program.vertexModule;
    desc.fragment = program.fragmentModule;
    desc.layout = mLegacy->mCompatPipelineLayout;
    // The binding and blend entries are passed as a pointer and a count into description, which
    // must therefore live until the pipeline is created.
    desc.bindings = {&description.binding, 1};
    desc.attributes = description.attributes;
    desc.topology = description.inputAssembly.topology;
    desc.rasterization = description.rasterization;
    desc.samples = description.multisample.rasterizationSamples;
    desc.depthStencil = description.depthStencil;
    desc.blends = {&description.blendAttachment, 1};
    desc.dynamicStates = description.dynamicStates;
    // The render pass is not part of the key: when an incompatible one takes its place, the cached
    // pipelines must be dropped.
    desc.renderPass = mSwapchainState->mMainRenderPass;

    VkPipeline pipeline = VK_NULL_HANDLE;
    CheckVk(corvane_nri::CreateVulkanGraphicsPipeline(mCore->mDevice, mCore->mPipelineCache, desc, pipeline),
            "vkCreateGraphicsPipelines");
    mLegacy->mPipelines.emplace(key, pipeline);
    return pipeline;
}

// Leaves the shader modules, so GetOrCreatePipeline can rebuild on demand. No wait happens here;
// the pipelines must no longer be in use.
void GfxRenderingAPIVulkan::DestroyPresentationPipelines() {
    if (mCore->mDevice == VK_NULL_HANDLE) return;
    for (const auto& [key, pipeline] : mLegacy->mPipelines) vkDestroyPipeline(mCore->mDevice, pipeline, nullptr);
    mLegacy->mPipelines.clear();
}

// Adds the shadow2d and native PICA pipelines to the legacy ones; ClearShaderCache waits for the
// device before calling it.
void GfxRenderingAPIVulkan::DestroyGraphicsPipelines() {
    DestroyPresentationPipelines();
    if (mCore->mDevice == VK_NULL_HANDLE) return;
    mShadow2d->DestroyPipeline(mCore->mDevice);
    DestroyNativePicaPipelines();
}

}  // namespace Fast
