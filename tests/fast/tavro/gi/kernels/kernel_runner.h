#pragma once

// Runs one diffuse GI kernel on the test device: set 0 holds uniform, dynamic uniform and storage
// buffers and storage images (binding i from entry i). A dynamic uniform entry places its record at
// copy `copy` of a buffer whose copies sit `alignment` bytes apart (at least the device's minimum), the
// way the pass keeps one copy per level; the other copies hold garbage, so a wrong offset shows.

#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace gi_kernels_test {

struct KernelBinding {
    enum class Kind { Uniform, DynamicUniform, Storage, StorageImage };
    Kind kind = Kind::Storage;
    std::vector<std::uint8_t> bytes;  // buffer contents; a storage buffer's are replaced by the result
    VkFormat format = VK_FORMAT_R32_SFLOAT;  // images
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t copy = 1;  // dynamic uniform: the copy the record sits at
    std::vector<std::uint8_t> texels;  // images: their contents after the run
};

inline KernelBinding StorageImage(VkFormat format, std::uint32_t width, std::uint32_t height) {
    KernelBinding binding;
    binding.kind = KernelBinding::Kind::StorageImage;
    binding.format = format;
    binding.width = width;
    binding.height = height;
    return binding;
}

template <typename T>
std::vector<std::uint8_t> Bytes(const T* values, std::size_t count) {
    std::vector<std::uint8_t> bytes(sizeof(T) * count);
    if (count != 0) std::memcpy(bytes.data(), values, bytes.size());
    return bytes;
}

template <typename T>
std::vector<std::uint8_t> RecordBytes(const T& value) {
    return Bytes(&value, 1);
}

template <typename T>
std::vector<T> Values(const std::vector<std::uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The device's dynamic uniform offset alignment, raised to `forced`.
inline VkDeviceSize UniformAlignment(tavro_test::VulkanTestContext& context, VkDeviceSize forced) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(context.PhysicalDevice(), &properties);
    return std::max<VkDeviceSize>(properties.limits.minUniformBufferOffsetAlignment, forced);
}

inline void Check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(what);
}

inline void RunKernel(tavro_test::VulkanTestContext& context, std::string_view glsl,
                      std::vector<KernelBinding>& bindings, std::uint32_t width, std::uint32_t height,
                      VkDeviceSize forcedAlignment = 0) {
    using Kind = KernelBinding::Kind;
    const VkDevice device = context.Device();
    const VkDeviceSize alignment = UniformAlignment(context, forcedAlignment);
    const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    moduleInfo.codeSize = words.size() * 4;
    moduleInfo.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    Check(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "vkCreateShaderModule");

    auto typeOf = [](Kind kind) {
        switch (kind) {
        case Kind::Uniform:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case Kind::DynamicUniform:
            return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        case Kind::Storage:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case Kind::StorageImage:
            break;
        }
        return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    };
    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    std::vector<VkDescriptorPoolSize> poolSizes;
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        layoutBindings.push_back({i, typeOf(bindings[i].kind), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
        poolSizes.push_back({typeOf(bindings[i].kind), 1});
    }
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = static_cast<std::uint32_t>(layoutBindings.size());
    setInfo.pBindings = layoutBindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    Check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &setLayout;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    Check(vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout), "vkCreatePipelineLayout");
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline),
          "vkCreateComputePipelines");

    VkDescriptorPoolCreateInfo poolInfo{};

    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<std::uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    Check(vkAllocateDescriptorSets(device, &allocate, &set), "vkAllocateDescriptorSets");

    std::vector<tavro_test::VulkanTestBuffer> buffers(bindings.size());
    std::vector<tavro_test::VulkanTestImage> images(bindings.size());
    std::deque<VkDescriptorBufferInfo> bufferInfos;
    std::deque<VkDescriptorImageInfo> imageInfos;
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<std::uint32_t> dynamicOffsets;
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        KernelBinding& b = bindings[i];
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = i;
        write.descriptorCount = 1;
        write.descriptorType = typeOf(b.kind);
        if (b.kind == Kind::StorageImage) {
            images[i] = context.CreateImage(b.width, b.height, b.format, VK_IMAGE_USAGE_STORAGE_BIT);
            context.Submit([&](VkCommandBuffer cb) {
                tavro_test::VulkanTestContext::TransitionImage(cb, images[i].image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                               VK_IMAGE_LAYOUT_GENERAL);
                // A value no kernel writes, so an unwritten texel shows.
                const VkClearColorValue clear{{-7.0f, -7.0f, -7.0f, -7.0f}};
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(cb, images[i].image, VK_IMAGE_LAYOUT_GENERAL, &clear, 1, &range);
            });
            imageInfos.push_back({VK_NULL_HANDLE, images[i].view, VK_IMAGE_LAYOUT_GENERAL});
            write.pImageInfo = &imageInfos.back();
        } else {
            const bool uniform = b.kind != Kind::Storage;
            VkDeviceSize offset = 0;
            VkDeviceSize size = std::max<VkDeviceSize>(b.bytes.size(), 16);
            if (b.kind == Kind::DynamicUniform) offset = alignment * b.copy;
            buffers[i] = context.CreateHostBuffer(offset + size, uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT
                                                                         : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
            std::memset(buffers[i].mapped, 0x5A, offset + size);
            if (!b.bytes.empty()) std::memcpy(static_cast<std::uint8_t*>(buffers[i].mapped) + offset, b.bytes.data(), b.bytes.size());
            bufferInfos.push_back({buffers[i].buffer, b.kind == Kind::DynamicUniform ? 0 : offset, size});
            if (b.kind == Kind::DynamicUniform) dynamicOffsets.push_back(static_cast<std::uint32_t>(offset));
            write.pBufferInfo = &bufferInfos.back();
        }
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    context.Submit([&](VkCommandBuffer cb) {
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set,
                                static_cast<std::uint32_t>(dynamicOffsets.size()), dynamicOffsets.data());
        vkCmdDispatch(cb, std::max(1u, (width + 7) / 8), std::max(1u, (height + 7) / 8), 1);
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
    });

    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        KernelBinding& b = bindings[i];
        if (b.kind == Kind::StorageImage) {
            const std::uint32_t texelBytes = b.format == VK_FORMAT_R16G16B16A16_SFLOAT ? 8 : 4;
            b.texels = context.ReadImage(images[i], VK_IMAGE_LAYOUT_GENERAL, texelBytes);
            context.DestroyImage(images[i]);
        } else {
            if (b.kind == Kind::Storage && !b.bytes.empty()) std::memcpy(b.bytes.data(), buffers[i].mapped, b.bytes.size());
            context.DestroyBuffer(buffers[i]);
        }
    }
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
}

}  // namespace gi_kernels_test
