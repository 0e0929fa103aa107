/*
 * Encodes a colour image into native framebuffer bytes with a compute shader and brings them back
 * to the host. EnsureRawCopyEncodeResources must succeed first, then RecordRawCopyEncode records
 * the work, and ReadRawCopyEncodeBytes may run once that submission has finished. The shader
 * output goes to an R32_UINT image that holds the bytes as 32-bit words, and the image is then
 * copied to a readback buffer. These objects live in mRawCopyEncode and are reused, growing when a
 * larger output is asked for. Missing capabilities are reported as false with a message, while
 * failed Vulkan calls throw.
 */
#include "fast/backends/vulkan/copies/gfx_vulkan_pica_raw_copy_encode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_raw_copy_encode_resources.h"
#include "fast/pica/pica_framebuffer_codec.h"
#include "fast/spirv/shaderc_compiler.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

// The source is used with its explicit size, so nothing depends on a terminating zero.
extern const unsigned char PicaFramebufferEncodeText[];
extern const std::size_t PicaFramebufferEncodeTextSize;

namespace {

constexpr const char* kShaderName = "pica_framebuffer_encode.comp";
// Upper limit for the width of the word image; longer outputs continue on further rows.
constexpr std::uint32_t kWordsPerRow = 1024;
// Planning and recording both divide by this, so the group count checked against the device limit
// is the one dispatched later.
constexpr std::uint32_t kGroupSize = 64;

// Returns false in every case, so a caller can report and leave in one statement. A null error
// pointer just drops the message.
bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

// The colour target the encode samples, the word image it writes and the copy that reads the words.
constexpr corvane_nri::VulkanImageUse kTarget{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                              VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
// The layout here must match the one written into the colour descriptor in RecordRawCopyEncode.
constexpr corvane_nri::VulkanImageUse kSampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                                               VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};
constexpr corvane_nri::VulkanImageUse kWordsWritten{VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT,
                                                    VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT};

}  // namespace

std::string_view PicaFramebufferEncodeShaderSource() {
    return {reinterpret_cast<const char*>(PicaFramebufferEncodeText), PicaFramebufferEncodeTextSize};
}

// Lays the output out as words, image size and workgroups. For 192000 bytes, which is 400x240 at 2
// bytes per pixel, that is 48000 words, an image of 1024x47 and 750 groups. When it refuses,
// extent is left untouched.
bool PlanRawCopyEncodeExtent(std::uint32_t byteCount, std::uint32_t maxImageDimension2D,
                             std::uint32_t maxWorkGroupCountX, RawCopyEncodeExtent& extent, std::string* error) {
    if (byteCount == 0) return Refuse(error, "raw PICA copy GPU encode has no output extent");
    // Rounds up to whole words, so 5 bytes take 2. The sum is done in 64 bits because adding 3
    // near the 32-bit maximum would wrap.
    const std::uint64_t words = (std::uint64_t{byteCount} + 3) / 4;
    // Outputs shorter than a row get an image of just their width: 10 words become 10x1. The width
    // is at least 1 because zero bytes were refused above, so the division below is defined.
    const std::uint64_t width = std::min<std::uint64_t>(words, kWordsPerRow);
    const std::uint64_t height = (words + width - 1) / width;
    if (width > maxImageDimension2D || height > maxImageDimension2D) {
        return Refuse(error, "raw PICA copy GPU encode image extent is out of range");
    }
    const std::uint64_t groups = (words + kGroupSize - 1) / kGroupSize;
    if (groups > maxWorkGroupCountX) return Refuse(error, "raw PICA copy GPU encode dispatch exceeds the workgroup limit");
    extent = {static_cast<std::uint32_t>(words), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
              static_cast<std::uint32_t>(groups)};
    return true;
}

// Throws on any result other than VK_SUCCESS, including positive status codes. It is also handed
// to CreateNativePicaDeviceImage as its error check.
void GfxRenderingAPIVulkan::RequireCopyVk(VkResult result, const char* message) {
    if (result != VK_SUCCESS) throw std::runtime_error(message);
}

// Creates the sampler once and keeps it until DestroyRawCopyEncodeResources. Nearest filtering
// hands the encode unblended texels; linear filtering would mix neighbouring colours into the
// encoded pixels. A missing device returns false, while a failed creation throws.
bool GfxRenderingAPIVulkan::EnsureRawCopySampler(std::string* error) {
    if (mRawCopyEncode->mRawCopySampler != VK_NULL_HANDLE) return true;
    if (mCore->mDevice == VK_NULL_HANDLE) return Refuse(error, "raw copy scratch sampler has no device");
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    RequireCopyVk(vkCreateSampler(mCore->mDevice, &info, nullptr, &mRawCopyEncode->mRawCopySampler),
                  "vkCreateSampler(raw copy scratch)");
    return true;
}

// Can be called before each encode, since it creates only what is missing or too small. Growing
// destroys the old image and buffer at once, so no submission that uses them may still be pending.
bool GfxRenderingAPIVulkan::EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error) {
    if (byteCount == 0 || mCore->mDevice == VK_NULL_HANDLE)
        return Refuse(error, "raw PICA copy GPU encode has no output extent");

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(mCore->mPhysicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(mCore->mPhysicalDevice, &familyCount, families.data());
    // The dispatch is recorded for the graphics queue, so that queue's family must support
    // compute. The range test comes first because the index is used to read the vector.
    if (mCore->mGraphicsQueueFamily >= familyCount ||
        (families[mCore->mGraphicsQueueFamily].queueFlags & VK_QUEUE_COMPUTE_BIT) == 0) {
        return Refuse(error, "raw PICA copy GPU encode needs a compute-capable graphics queue");
    }
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(mCore->mPhysicalDevice, VK_FORMAT_R32_UINT, &formatProperties);
    constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;
    // Both bits are needed: the shader writes the image as storage and the copy then reads it as a
    // transfer source. Comparing with the full mask rejects a format that has only one of them.
    if ((formatProperties.optimalTilingFeatures & kNeeded) != kNeeded) {
        return Refuse(error, "raw PICA copy GPU encode needs R32_UINT storage and transfer-source support");
    }

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mCore->mPhysicalDevice, &properties);
    RawCopyEncodeExtent extent;
    if (!PlanRawCopyEncodeExtent(byteCount, properties.limits.maxImageDimension2D,
                                 properties.limits.maxComputeWorkGroupCount[0], extent, error)) {
        return false;
    }

    const std::uint64_t wordBytes = std::uint64_t{extent.words} * 4;
    // Capacity counts the bytes of the words asked for, not the full image. A smaller request
    // keeps the existing image along with its width and height, so later code must use the stored
    // extent instead of a freshly planned one.
    if (mRawCopyEncode->mRawCopyEncodeCapacity < wordBytes) {
        if (mRawCopyEncode->mRawCopyEncodeView != VK_NULL_HANDLE)
            vkDestroyImageView(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeView, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeImage != VK_NULL_HANDLE)
            vkDestroyImage(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeImage, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeMemory != VK_NULL_HANDLE)
            vkFreeMemory(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeMemory, nullptr);
        // Everything is cleared before the new image is created. If a creation step throws, the
        // capacity stays 0 and the next call rebuilds, and no destroyed handle is left to be
        // destroyed a second time.
        mRawCopyEncode->mRawCopyEncodeView = VK_NULL_HANDLE;
        mRawCopyEncode->mRawCopyEncodeImage = VK_NULL_HANDLE;
        mRawCopyEncode->mRawCopyEncodeMemory = VK_NULL_HANDLE;
        mRawCopyEncode->mRawCopyEncodeCapacity = 0;
        mRawCopyEncode->mRawCopyEncodeWidth = 0;
        mRawCopyEncode->mRawCopyEncodeHeight = 0;

        CreateNativePicaDeviceImage({extent.width, extent.height, 1, VK_FORMAT_R32_UINT, VK_SAMPLE_COUNT_1_BIT,
                                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_STORAGE_BIT},
                                    {"vkCreateImage(raw copy encode)", "vkAllocateMemory(raw copy encode)",
                                     "vkBindImageMemory(raw copy encode)"},
                                    RequireCopyVk, mRawCopyEncode->mRawCopyEncodeImage, mRawCopyEncode->mRawCopyEncodeMemory);
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = mRawCopyEncode->mRawCopyEncodeImage;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R32_UINT;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        RequireCopyVk(vkCreateImageView(mCore->mDevice, &view, nullptr, &mRawCopyEncode->mRawCopyEncodeView),
                      "vkCreateImageView(raw copy encode)");
        // Recorded only after the view exists, so a non-zero capacity means that image, memory and
        // view are all complete.
        mRawCopyEncode->mRawCopyEncodeCapacity = wordBytes;
        mRawCopyEncode->mRawCopyEncodeWidth = extent.width;
        mRawCopyEncode->mRawCopyEncodeHeight = extent.height;
    }

    // The copy takes the whole image, including the unused end of its last row, so the buffer must
    // hold that much. With 48000 words in 1024x47 texels this is 192512 bytes, not 192000.
    const VkDeviceSize readbackBytes = VkDeviceSize{mRawCopyEncode->mRawCopyEncodeWidth} * mRawCopyEncode->mRawCopyEncodeHeight * 4;
    if (mRawCopyEncode->mRawCopyReadback.size < readbackBytes) {
        DestroyBuffer(mRawCopyEncode->mRawCopyReadback);
        // This flag belongs to the buffer just destroyed. CreateReadbackBuffer receives its
        // address, and ReadRawCopyEncodeBytes uses it to decide whether to invalidate the mapping.
        mRawCopyEncode->mRawCopyReadbackCoherent = false;
        mRawCopyEncode->mRawCopyReadback = CreateReadbackBuffer(readbackBytes, &mRawCopyEncode->mRawCopyReadbackCoherent);
    }

    if (!EnsureRawCopySampler(error)) return false;

    // Each object below is tested by itself, so a call that follows an exception goes on from the
    // first one still missing.
    if (mRawCopyEncode->mRawCopyEncodePipeline == VK_NULL_HANDLE) {
        if (mRawCopyEncode->mRawCopyEncodeSetLayout == VK_NULL_HANDLE) {
            // Binding 0 is the sampled colour image and binding 1 the word image; the descriptor
            // writes in RecordRawCopyEncode use the same numbers and types.
            const std::array<VkDescriptorSetLayoutBinding, 2> bindings{
                corvane_nri::VulkanSetBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_COMPUTE_BIT),
                corvane_nri::VulkanSetBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_SHADER_STAGE_COMPUTE_BIT)};
            RequireCopyVk(
                corvane_nri::CreateVulkanSetLayout(mCore->mDevice, bindings, mRawCopyEncode->mRawCopyEncodeSetLayout),
                "vkCreateDescriptorSetLayout(raw copy encode)");
        }
        if (mRawCopyEncode->mRawCopyEncodePool == VK_NULL_HANDLE) {
            // The pool holds exactly one set with one descriptor of each type, because that single
            // set is rewritten for each recording.
            const std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
                                                             {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}}};
            VkDescriptorPoolCreateInfo pool{};
            pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
            pool.maxSets = 1;
            pool.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
            pool.pPoolSizes = sizes.data();
            RequireCopyVk(vkCreateDescriptorPool(mCore->mDevice, &pool, nullptr, &mRawCopyEncode->mRawCopyEncodePool),
                          "vkCreateDescriptorPool(raw copy encode)");
        }
        if (mRawCopyEncode->mRawCopyEncodeSet == VK_NULL_HANDLE) {
            VkDescriptorSetAllocateInfo allocate{};
            allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
            allocate.descriptorPool = mRawCopyEncode->mRawCopyEncodePool;
            allocate.descriptorSetCount = 1;
            allocate.pSetLayouts = &mRawCopyEncode->mRawCopyEncodeSetLayout;
            RequireCopyVk(vkAllocateDescriptorSets(mCore->mDevice, &allocate, &mRawCopyEncode->mRawCopyEncodeSet),
                          "vkAllocateDescriptorSets(raw copy encode)");
        }
        if (mRawCopyEncode->mRawCopyEncodePipelineLayout == VK_NULL_HANDLE) {
            // The 32 bytes are the eight 32-bit constants pushed in RecordRawCopyEncode; the two
            // sizes have to change together.
            const VkPushConstantRange constants{VK_SHADER_STAGE_COMPUTE_BIT, 0, 32};
            VkPipelineLayoutCreateInfo layout{};
            layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            layout.setLayoutCount = 1;
            layout.pSetLayouts = &mRawCopyEncode->mRawCopyEncodeSetLayout;
            layout.pushConstantRangeCount = 1;
            layout.pPushConstantRanges = &constants;
            RequireCopyVk(
                vkCreatePipelineLayout(mCore->mDevice, &layout, nullptr, &mRawCopyEncode->mRawCopyEncodePipelineLayout),
                "vkCreatePipelineLayout(raw copy encode)");
        }

        const std::string_view source = PicaFramebufferEncodeShaderSource();
        const std::vector<std::uint32_t> words = mShaderStores->mSpirvCache.Resolve(source, Renderer::SpirvStage::Compute, [&] {
            return Renderer::CompileShadercSpirv(source, Renderer::SpirvStage::Compute, kShaderName);
        });
        const VkShaderModule module = CreateShaderModuleFromSpirv(words);
        if (module == VK_NULL_HANDLE) return Refuse(error, "raw PICA copy GPU encode shader module could not be created");
        const VkResult created = corvane_nri::CreateVulkanComputePipeline(
            mCore->mDevice, mCore->mPipelineCache, module, mRawCopyEncode->mRawCopyEncodePipelineLayout,
            mRawCopyEncode->mRawCopyEncodePipeline);
        // The module is needed only while the pipeline is created. It is destroyed before the
        // result is checked, since the check may throw and would then leak it.
        vkDestroyShaderModule(mCore->mDevice, module, nullptr);
        RequireCopyVk(created, "vkCreateComputePipelines(raw copy encode)");
    }
    return true;
}

// Records the encode and the copy to the readback buffer but submits nothing. The colour image
// must be in the colour attachment layout, and it is returned to that layout at the end. The
// command buffer must be outside a render pass, where a dispatch is not allowed. Bad geometry or
// missing resources throw, so the only value returned is true.
bool GfxRenderingAPIVulkan::RecordRawCopyEncode(VkCommandBuffer commandBuffer, VkImage colorImage,
                                                VkImageView colorView, std::uint32_t imageWidth,
                                                std::uint32_t imageHeight, std::uint32_t nativeWidth,
                                                std::uint32_t nativeHeight, std::uint8_t format,
                                                std::uint32_t byteCount) {
    // A result of 0 is treated as a format that cannot be encoded and is refused below.
    const std::uint32_t bpp = Renderer3ds::PicaColorFormatBytesPerPixel(format);
    // The products are formed in 64 bits and must stay below 2^32. An image 800 wide over 400
    // native texels gives 800 * 801 = 640800, well inside the limit. The same test demands native
    // sides that are multiples of 8 and a byte count that matches them exactly.
    constexpr std::uint64_t kWordLimit = std::uint64_t{1} << 32;
    // The shader's nearest rule multiplies in 32 bits along both axes.
    const bool accepted = nativeWidth != 0 && nativeHeight != 0 && nativeWidth % 8 == 0 && nativeHeight % 8 == 0 &&
                          imageWidth != 0 && imageHeight != 0 && bpp != 0 &&
                          std::uint64_t{bpp} * nativeWidth * nativeHeight == byteCount &&
                          std::uint64_t{imageWidth} * (2 * std::uint64_t{nativeWidth} + 1) < kWordLimit &&
                          std::uint64_t{imageHeight} * (2 * std::uint64_t{nativeHeight} + 1) < kWordLimit;
    if (!accepted) throw std::runtime_error("raw PICA copy GPU encode refuses this geometry");
    const std::uint64_t words = (std::uint64_t{byteCount} + 3) / 4;
    // Holds when EnsureRawCopyEncodeResources succeeded for at least this many bytes. The buffer
    // is compared with the whole image because the copy below writes all of it.
    if (mRawCopyEncode->mRawCopyEncodePipeline == VK_NULL_HANDLE || mRawCopyEncode->mRawCopyEncodeCapacity < words * 4 ||
        mRawCopyEncode->mRawCopyReadback.size < VkDeviceSize{mRawCopyEncode->mRawCopyEncodeWidth} * mRawCopyEncode->mRawCopyEncodeHeight * 4) {
        throw std::runtime_error("raw PICA copy GPU encode resources are not ready");
    }

    // A descriptor names the layout the image will have when the shader runs, not the one it has
    // now; the barriers below bring both images there.
    const VkDescriptorImageInfo colorInfo{mRawCopyEncode->mRawCopySampler, colorView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkDescriptorImageInfo wordsInfo{VK_NULL_HANDLE, mRawCopyEncode->mRawCopyEncodeView, VK_IMAGE_LAYOUT_GENERAL};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::uint32_t binding = 0; binding < 2; ++binding) {
        writes[binding].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[binding].dstSet = mRawCopyEncode->mRawCopyEncodeSet;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
    }
    writes[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[0].pImageInfo = &colorInfo;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    writes[1].pImageInfo = &wordsInfo;
    // The update takes effect at once on the host, and there is only one set. An earlier
    // submission that uses it must therefore have finished before the next encode is recorded.
    vkUpdateDescriptorSets(mCore->mDevice, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    // Makes the shader wait for the colour writes and moves the image to the layout it is sampled
    // in.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, colorImage, range, kTarget, kSampled);
    // The empty source use has an undefined old layout, so whatever an earlier encode left in the
    // image may be discarded.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, mRawCopyEncode->mRawCopyEncodeImage, range, {}, kWordsWritten);

    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, mRawCopyEncode->mRawCopyEncodePipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, mRawCopyEncode->mRawCopyEncodePipelineLayout, 0, 1,
                            &mRawCopyEncode->mRawCopyEncodeSet, 0, nullptr);
    // The row width passed is the stored one, which can be wider than this output would need after
    // an earlier, larger encode. The shader has to place words by the real row length, or they
    // would come out at the wrong offsets in the buffer.
    const std::array<std::uint32_t, 8> constants{imageWidth, imageHeight, nativeWidth, nativeHeight,
                                                 format,     bpp,         mRawCopyEncode->mRawCopyEncodeWidth, byteCount};
    vkCmdPushConstants(commandBuffer, mRawCopyEncode->mRawCopyEncodePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                       sizeof(constants), constants.data());
    // Groups follow this output's size, not the image's capacity, and are rounded up: 100 words
    // take 2 groups.
    vkCmdDispatch(commandBuffer, static_cast<std::uint32_t>((words + kGroupSize - 1) / kGroupSize), 1, 1);

    // The copy must not start before the shader's writes are finished and visible to it.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, mRawCopyEncode->mRawCopyEncodeImage, range, kWordsWritten,
                                       corvane_nri::kVulkanTransferRead);
    VkBufferImageCopy copy{};
    // Row length and image height for the buffer stay zero, which Vulkan takes as tightly packed.
    // Texel (x, y) therefore lands at word y * width + x, and the encoded bytes form one run from
    // the start of the buffer.
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {mRawCopyEncode->mRawCopyEncodeWidth, mRawCopyEncode->mRawCopyEncodeHeight, 1};
    vkCmdCopyImageToBuffer(commandBuffer, mRawCopyEncode->mRawCopyEncodeImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           mRawCopyEncode->mRawCopyReadback.buffer, 1, &copy);
    // The host reads the buffer after the submission's fence: make the copy visible to it.
    corvane_nri::CmdVulkanTransferToHostBarrier(commandBuffer, mRawCopyEncode->mRawCopyReadback.buffer);

    // Gives the colour image back in the state it came in, so later rendering can go on using it
    // as an attachment.
    corvane_nri::CmdVulkanImageBarrier(commandBuffer, colorImage, range, kSampled, kTarget);
    return true;
}

// Call only after the submission holding the recorded encode has completed, and with the byte
// count used there. The size check covers the buffer only and cannot tell whether the contents are
// current.
void GfxRenderingAPIVulkan::ReadRawCopyEncodeBytes(std::uint32_t byteCount, std::vector<std::uint8_t>& bytes) {
    if (mRawCopyEncode->mRawCopyReadback.mapped == nullptr) throw std::runtime_error("raw PICA copy encode staging is not mapped");
    if (mRawCopyEncode->mRawCopyReadback.size < byteCount) {
        throw std::runtime_error("raw PICA copy encode staging is smaller than the encoded surface");
    }
    // Without coherent memory the host may still see old cached data, even after the barrier and
    // the fence, until the range is invalidated. VK_WHOLE_SIZE covers the mapping to its end.
    if (!mRawCopyEncode->mRawCopyReadbackCoherent) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = mRawCopyEncode->mRawCopyReadback.memory;
        range.offset = 0;
        range.size = VK_WHOLE_SIZE;
        RequireCopyVk(vkInvalidateMappedMemoryRanges(mCore->mDevice, 1, &range), "invalidate raw-copy encode staging");
    }
    // Drops the padding of the last word: an output of 5 bytes was encoded as 2 words, and the
    // remaining 3 bytes are not returned.
    bytes.resize(byteCount);
    std::memcpy(bytes.data(), mRawCopyEncode->mRawCopyReadback.mapped, byteCount);
}

// The GPU must have finished with all of these objects. Calling it again does nothing more,
// because each handle is null by then.
void GfxRenderingAPIVulkan::DestroyRawCopyEncodeResources() {
    if (mCore->mDevice != VK_NULL_HANDLE) {
        if (mRawCopyEncode->mRawCopyEncodePipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(mCore->mDevice, mRawCopyEncode->mRawCopyEncodePipeline, nullptr);
        if (mRawCopyEncode->mRawCopyEncodePipelineLayout != VK_NULL_HANDLE) {
            vkDestroyPipelineLayout(mCore->mDevice, mRawCopyEncode->mRawCopyEncodePipelineLayout, nullptr);
        }
        // The pool frees its set with it.
        if (mRawCopyEncode->mRawCopyEncodePool != VK_NULL_HANDLE)
            vkDestroyDescriptorPool(mCore->mDevice, mRawCopyEncode->mRawCopyEncodePool, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeSetLayout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeSetLayout, nullptr);
        }
        if (mRawCopyEncode->mRawCopySampler != VK_NULL_HANDLE)
            vkDestroySampler(mCore->mDevice, mRawCopyEncode->mRawCopySampler, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeView != VK_NULL_HANDLE)
            vkDestroyImageView(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeView, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeImage != VK_NULL_HANDLE)
            vkDestroyImage(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeImage, nullptr);
        if (mRawCopyEncode->mRawCopyEncodeMemory != VK_NULL_HANDLE)
            vkFreeMemory(mCore->mDevice, mRawCopyEncode->mRawCopyEncodeMemory, nullptr);
        DestroyBuffer(mRawCopyEncode->mRawCopyReadback);
    }
    // The cleared values are what EnsureRawCopyEncodeResources tests, so a later call builds
    // everything anew. The set must be cleared along with its pool, or that call would keep using
    // a set that no longer exists.
    mRawCopyEncode->mRawCopyEncodePipeline = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodePipelineLayout = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodePool = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeSet = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeSetLayout = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopySampler = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeView = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeImage = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeMemory = VK_NULL_HANDLE;
    mRawCopyEncode->mRawCopyEncodeCapacity = 0;
    mRawCopyEncode->mRawCopyEncodeWidth = 0;
    mRawCopyEncode->mRawCopyEncodeHeight = 0;
    mRawCopyEncode->mRawCopyReadback = {};
    mRawCopyEncode->mRawCopyReadbackCoherent = false;
}

}  // namespace Fast
