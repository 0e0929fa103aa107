/*
 * Wraps everything one compute dispatch needs, so a test supplies only GLSL, bindings and push
 * bytes. Image creates and optionally fills images that live as long as the harness, so the output
 * of one Run can be the input of the next. Run builds the pipeline, descriptors and buffers for a
 * single dispatch and destroys them before returning. Buffer contents are therefore not handed
 * back, and results are observed through images with ReadFloats.
 */
#pragma once

// Runs a compute shader whose set 0 holds sampled images, storage images, samplers, uniform and storage
// buffers (binding i from entry i; Unused entries leave their binding number free), with optional push
// constants, on the test device. Images stay in the general layout.

#include <vulkan/vulkan.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace effects_test {

// One entry of the list given to Run; its position in that list is the binding number. Which of
// the other fields is read depends on kind, and Sampler entries need neither because the harness
// supplies its own sampler.
struct ImageComputeBinding {
    enum class Kind { SampledImage, StorageImage, Sampler, UniformBuffer, StorageBuffer, Unused };
    Kind kind = Kind::SampledImage;
    // Not owned. Must be set for the two image kinds, since Run dereferences it to take the view.
    const tavro_test::VulkanTestImage* image = nullptr;
    std::vector<std::uint8_t> bytes;  // uniform or storage buffer contents
};

// Widens a 16-bit float exactly: 1 sign bit, 5 exponent bits with bias 15, 10 mantissa bits. For
// example 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.
inline float HalfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    const float sign = (half & 0x8000) != 0 ? -1.0f : 1.0f;
    // Zero and subnormals have no implicit leading bit and count in steps of 2^-24, so mantissa 1
    // is the smallest positive value.
    if (exponent == 0) {
        return sign * std::ldexp(static_cast<float>(mantissa), -24);
    }
    if (exponent == 31) {
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    // Adding 1024 restores the implicit leading bit. The 25 is the bias of 15 plus the 10 places
    // by which the mantissa was scaled up to an integer.
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

// Truncating conversion for test inputs; values below the smallest normal half become 0.
inline std::uint16_t FloatToHalf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    // Replaces the 32-bit bias of 127 by the 16-bit bias of 15. For 1.0 the stored 127 becomes 15,
    // and the result is 0x3C00.
    const int exponent = static_cast<int>((bits >> 23) & 0xffu) - 127 + 15;
    // 2^-14 gives exponent 1 and is kept; anything smaller lands here and keeps only its sign, so
    // a small negative input becomes -0.
    if (exponent <= 0) {
        return static_cast<std::uint16_t>(sign);
    }
    // Keeps the top 10 of 23 mantissa bits. Dropping the other 13 without rounding moves the value
    // towards zero.
    const std::uint32_t mantissa = (bits >> 13) & 0x3ffu;
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | mantissa);
}

// The bytes of a push-constant or uniform record.
template <typename T>
std::vector<std::uint8_t> RecordBytes(const T& value) {
    std::vector<std::uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Owns the sampler and the images it creates, but only borrows the context, which must outlive it
// because the destructor still uses the device.
class ImageComputeHarness {
public:
    // Sampler bindings get a sampler of `filter` (nearest for shaders that fetch integer images through it).
    explicit ImageComputeHarness(tavro_test::VulkanTestContext& context, VkFilter filter = VK_FILTER_LINEAR)
        : context_(context) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = filter;
        info.minFilter = filter;
        // Coordinates outside the image read the nearest edge texel instead of wrapping round to
        // the other side.
        info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        Check(vkCreateSampler(context_.Device(), &info, nullptr, &sampler_), "vkCreateSampler");
    }
    ~ImageComputeHarness() {
        for (tavro_test::VulkanTestImage& image : images_) {
            context_.DestroyImage(image);
        }
        vkDestroySampler(context_.Device(), sampler_, nullptr);
    }
    // A copy would destroy the same sampler and images a second time.
    ImageComputeHarness(const ImageComputeHarness&) = delete;
    ImageComputeHarness& operator=(const ImageComputeHarness&) = delete;

    // An image usable as sampled and storage image, in the general layout, filled with `texels` (in the
    // image's own format, rows packed) when given.
    const tavro_test::VulkanTestImage& Image(std::uint32_t width, std::uint32_t height, VkFormat format,
                                             const void* texels = nullptr, std::size_t size = 0) {
        // The caller receives a reference to the stored element. A deque keeps such references
        // valid when later calls append more images, which a vector would not when it reallocates.
        images_.push_back(context_.CreateImage(width, height, format,
                                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT));
        const tavro_test::VulkanTestImage& image = images_.back();
        tavro_test::VulkanTestBuffer staging{};
        // size must cover the whole image, because the copy below reads width * height texels from
        // this buffer.
        if (texels != nullptr) {
            staging = context_.CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
            std::memcpy(staging.mapped, texels, size);
        }
        context_.Submit([&](VkCommandBuffer cb) {
            if (texels == nullptr) {
                // Nothing is written on this path, so the texels stay undefined until a shader
                // stores to them.
                tavro_test::VulkanTestContext::TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                               VK_IMAGE_LAYOUT_GENERAL);
                return;
            }
            // Starting from the undefined layout discards old contents, which is fine because the
            // copy overwrites the full extent.
            tavro_test::VulkanTestContext::TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            // Zero row length and image height, left by the value initialisation, tell Vulkan that
            // the buffer rows are tightly packed.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {width, height, 1};
            vkCmdCopyBufferToImage(cb, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            tavro_test::VulkanTestContext::TransitionImage(cb, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                           VK_IMAGE_LAYOUT_GENERAL);
        });
        // The staging buffer can go only once the copy has executed, so this step depends on
        // Submit having completed the work.
        if (texels != nullptr) {
            context_.DestroyBuffer(staging);
        }
        return image;
    }

    // Returns the channels interleaved, texel after texel. channels must match the format: four
    // for R16G16B16A16_SFLOAT makes 8 bytes a texel. Formats other than the three half-float ones
    // are taken as 32 bits a channel and their bits copied unchanged into floats, so integer
    // texels come back as bit patterns, not as converted numbers.
    std::vector<float> ReadFloats(const tavro_test::VulkanTestImage& image, std::uint32_t channels) {
        const bool half = image.format == VK_FORMAT_R16G16B16A16_SFLOAT || image.format == VK_FORMAT_R16G16_SFLOAT ||
                          image.format == VK_FORMAT_R16_SFLOAT;
        const std::uint32_t channel_bytes = half ? 2 : 4;
        const std::vector<std::uint8_t> bytes =
            context_.ReadImage(image, VK_IMAGE_LAYOUT_GENERAL, channels * channel_bytes);
        std::vector<float> values(bytes.size() / channel_bytes);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (half) {
                std::uint16_t bits = 0;
                // Copying through memcpy avoids reading a 16-bit value through a byte pointer,
                // which could break alignment and aliasing rules.
                std::memcpy(&bits, bytes.data() + 2 * i, 2);
                values[i] = HalfToFloat(bits);
            } else {
                std::memcpy(&values[i], bytes.data() + 4 * i, 4);
            }
        }
        return values;
    }

    // Returns the dispatch's GPU time in nanoseconds, from timestamps around it.
    double Run(std::string_view glsl, const std::vector<ImageComputeBinding>& bindings,
               const std::vector<std::uint8_t>& push, std::uint32_t groups_x, std::uint32_t groups_y,
               std::uint32_t groups_z = 1) {
        const VkDevice device = context_.Device();
        // Each call compiles the text and builds a new pipeline; nothing is cached between calls.
        // The timestamps enclose only the dispatch, so this cost stays out of the returned time.
        const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
        VkShaderModuleCreateInfo module_info{};
        module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        module_info.codeSize = words.size() * 4;
        module_info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        Check(vkCreateShaderModule(device, &module_info, nullptr, &module), "vkCreateShaderModule");

        std::vector<VkDescriptorSetLayoutBinding> layout_bindings;
        std::vector<VkDescriptorPoolSize> pool_sizes;
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            // Skipping the entry while i still advances leaves a gap in the numbering: an image,
            // an Unused entry and a sampler occupy bindings 0 and 2. The write loop further down
            // must skip the same entries.
            if (bindings[i].kind == ImageComputeBinding::Kind::Unused) {
                continue;
            }
            const VkDescriptorType type = DescriptorType(bindings[i].kind);
            layout_bindings.push_back({i, type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
            // One pool entry per binding, even when a type repeats; Vulkan adds up entries of the
            // same type, so the pool holds exactly what the single set needs.
            pool_sizes.push_back({type, 1});
        }
        VkDescriptorSetLayoutCreateInfo set_info{};
        set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        set_info.bindingCount = static_cast<std::uint32_t>(layout_bindings.size());
        set_info.pBindings = layout_bindings.data();
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout), "vkCreateDescriptorSetLayout");

        const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, static_cast<std::uint32_t>(push.size())};
        VkPipelineLayoutCreateInfo pipeline_layout_info{};
        pipeline_layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipeline_layout_info.setLayoutCount = 1;
        pipeline_layout_info.pSetLayouts = &set_layout;
        // A range of size zero is not allowed, so without push data the range is left out
        // altogether. Otherwise the byte count has to be a multiple of four.
        pipeline_layout_info.pushConstantRangeCount = push.empty() ? 0 : 1;
        pipeline_layout_info.pPushConstantRanges = &range;
        VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
        Check(vkCreatePipelineLayout(device, &pipeline_layout_info, nullptr, &pipeline_layout), "vkCreatePipelineLayout");

        VkComputePipelineCreateInfo pipeline_info{};
        pipeline_info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipeline_info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipeline_info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipeline_info.stage.module = module;
        // The GLSL entry point has to be main to match this name.
        pipeline_info.stage.pName = "main";
        pipeline_info.layout = pipeline_layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline),
              "vkCreateComputePipelines");

        VkDescriptorPoolCreateInfo pool_info{};
        pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pool_info.maxSets = 1;
        pool_info.poolSizeCount = static_cast<std::uint32_t>(pool_sizes.size());
        pool_info.pPoolSizes = pool_sizes.data();
        VkDescriptorPool pool = VK_NULL_HANDLE;
        Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool), "vkCreateDescriptorPool");
        VkDescriptorSetAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocate.descriptorPool = pool;
        allocate.descriptorSetCount = 1;
        allocate.pSetLayouts = &set_layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        Check(vkAllocateDescriptorSets(device, &allocate, &set), "vkAllocateDescriptorSets");

        // The descriptor writes keep pointers to these infos until vkUpdateDescriptorSets runs.
        // Appending to a deque leaves its elements in place, whereas a growing vector would leave
        // earlier writes pointing at freed memory.
        std::deque<VkDescriptorImageInfo> image_infos;
        std::deque<VkDescriptorBufferInfo> buffer_infos;
        std::vector<tavro_test::VulkanTestBuffer> buffers;
        std::vector<VkWriteDescriptorSet> writes;
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            if (bindings[i].kind == ImageComputeBinding::Kind::Unused) {
                continue;
            }
            VkWriteDescriptorSet write{};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = set;
            write.dstBinding = i;
            write.descriptorCount = 1;
            write.descriptorType = DescriptorType(bindings[i].kind);
            if (bindings[i].kind == ImageComputeBinding::Kind::UniformBuffer ||
                bindings[i].kind == ImageComputeBinding::Kind::StorageBuffer) {
                const VkBufferUsageFlags usage = bindings[i].kind == ImageComputeBinding::Kind::UniformBuffer
                                                     ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                                     : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
                // bytes must not be empty, as Vulkan does not allow a zero-sized buffer. The
                // shader sees a fresh copy on each call.
                buffers.push_back(context_.CreateHostBuffer(bindings[i].bytes.size(), usage));
                std::memcpy(buffers.back().mapped, bindings[i].bytes.data(), bindings[i].bytes.size());
                buffer_infos.push_back({buffers.back().buffer, 0, VK_WHOLE_SIZE});
                write.pBufferInfo = &buffer_infos.back();
            } else {
                VkDescriptorImageInfo info{};
                if (bindings[i].kind == ImageComputeBinding::Kind::Sampler) {
                    info.sampler = sampler_;
                } else {
                    info.imageView = bindings[i].image->view;
                    // Has to agree with the layout the image is really in at dispatch time, which
                    // is where Image leaves it.
                    info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
                }
                image_infos.push_back(info);
                write.pImageInfo = &image_infos.back();
            }
            writes.push_back(write);
        }
        // The set is filled before it is bound, since updating it after recording would invalidate
        // the command buffer.
        vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

        VkQueryPoolCreateInfo query_info{};
        query_info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        query_info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        query_info.queryCount = 2;
        VkQueryPool queries = VK_NULL_HANDLE;
        Check(vkCreateQueryPool(device, &query_info, nullptr, &queries), "vkCreateQueryPool");

        context_.Submit([&](VkCommandBuffer cb) {
            // Queries must be reset before they are written, and a new pool starts out unreset.
            vkCmdResetQueryPool(cb, queries, 0, 2);
            VkMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
            // Makes writes from earlier submissions, such as a previous Run storing to one of
            // these images, available and visible to this shader. Without it, chained dispatches
            // could read stale texels. No image barrier is needed because no layout changes.
            barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_layout, 0, 1, &set, 0, nullptr);
            if (!push.empty()) {
                vkCmdPushConstants(cb, pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                                   static_cast<std::uint32_t>(push.size()), push.data());
            }
            // The first stamp does not wait for preceding work to finish, while the second is
            // taken after the dispatch has completed all its stages.
            vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries, 0);
            vkCmdDispatch(cb, groups_x, groups_y, groups_z);
            vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queries, 1);
            // Reuses the same structure in the other direction, so that later reads, including the
            // copy behind ReadFloats or a following dispatch, see what the shader stored.
            barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                                 &barrier, 0, nullptr, 0, nullptr);
        });

        std::uint64_t stamps[2] = {0, 0};
        // The wait flag blocks until both values are available, and the 64-bit flag matches the
        // element type and stride of stamps.
        Check(vkGetQueryPoolResults(device, queries, 0, 2, sizeof(stamps), stamps, sizeof(std::uint64_t),
                                    VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT),
              "vkGetQueryPoolResults");
        vkDestroyQueryPool(device, queries, nullptr);
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(context_.PhysicalDevice(), &properties);
        // Everything below was referenced by the submitted commands, so it may be destroyed only
        // after they have finished. The descriptor set has no call of its own because destroying
        // its pool frees it.
        for (tavro_test::VulkanTestBuffer& buffer : buffers) {
            context_.DestroyBuffer(buffer);
        }
        vkDestroyDescriptorPool(device, pool, nullptr);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
        vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
        vkDestroyShaderModule(device, module, nullptr);
        // timestampPeriod is the number of nanoseconds per tick: stamps of 4000 and 5200 with a
        // period of 10 give 12000 ns.
        return static_cast<double>(stamps[1] - stamps[0]) * static_cast<double>(properties.limits.timestampPeriod);
    }

private:
    // Turns every result other than VK_SUCCESS into an exception carrying the name of the call,
    // not the result code.
    static void Check(VkResult result, const char* what) {
        if (result != VK_SUCCESS) {
            throw std::runtime_error(what);
        }
    }

    // Shared by the layout, the pool sizes and the writes in Run, so the three agree on the type
    // of each binding. A new Kind needs a case here and, if it is neither an image nor a sampler,
    // a branch in the write loop.
    static VkDescriptorType DescriptorType(ImageComputeBinding::Kind kind) {
        switch (kind) {
        case ImageComputeBinding::Kind::SampledImage:
            return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case ImageComputeBinding::Kind::StorageImage:
            return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case ImageComputeBinding::Kind::Sampler:
            return VK_DESCRIPTOR_TYPE_SAMPLER;
        case ImageComputeBinding::Kind::UniformBuffer:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case ImageComputeBinding::Kind::StorageBuffer:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case ImageComputeBinding::Kind::Unused:
            break;
        }
        // Gives the function a value on every path; Run filters out Unused entries before calling,
        // so it does not depend on this one.
        return VK_DESCRIPTOR_TYPE_SAMPLER;
    }

    tavro_test::VulkanTestContext& context_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    // Must stay a container that does not move its elements on append, because tests hold
    // references returned by Image and pass their addresses in bindings.
    std::deque<tavro_test::VulkanTestImage> images_;
};

}  // namespace effects_test
