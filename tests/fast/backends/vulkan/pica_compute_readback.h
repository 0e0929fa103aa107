/*
 * Builds a complete compute pipeline for one call, runs it once and returns the words it wrote.
 * The order is fixed: layouts and pipeline first, then the descriptor set and the result buffer,
 * then recording, and last the copy to the CPU and the clean-up. The Vulkan objects made here do
 * not outlive the call, while the images stay the caller's. The copy follows directly after
 * EndImmediate, so the calling test's `Access` must supply an EndImmediate that returns once the
 * GPU has finished.
 */
#pragma once

// One-off compute read-backs of a renderer's images: a compute program samples images bound at
// bindings 0 to N - 1 and writes its result into a host-visible storage buffer at binding N, on one of
// the renderer's immediate command buffers. `Access` is the calling test's access to the renderer's
// device and immediate commands.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "tavro_test/glsl_compiler.h"

namespace vulkan_backend_test {

// The view is borrowed and is not destroyed here. The layout goes into the descriptor unchanged,
// so it has to be the one the image is in when the dispatch runs, normally the one `before` moves
// it to.
struct ComputeReadbackImage {
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;  // while the program samples it
};

// `before` and `after` record the layout transitions around the dispatch; `push` is the program's
// push-constant block (may be empty). Returns the result buffer's words.
template <class Access>
std::vector<std::uint32_t> RunComputeReadback(Fast::GfxRenderingAPIVulkan& renderer, const char* glsl,
                                              std::span<const ComputeReadbackImage> images, std::size_t resultWords,
                                              std::span<const std::uint32_t> push,
                                              const std::function<void(VkCommandBuffer)>& before,
                                              const std::function<void(VkCommandBuffer)>& after) {
    const VkDevice device = Access::Device(renderer);
    const std::vector<std::uint32_t> spirv = tavro_test::CompileGlsl(glsl, tavro_test::GlslStage::Compute);
    const auto imageCount = static_cast<std::uint32_t>(images.size());
    // One binding more than there are images: with two images, bindings 0 and 1 are samplers and
    // binding 2 is the storage buffer. The GLSL source has to declare the same numbers.
    std::vector<VkDescriptorSetLayoutBinding> bindings(imageCount + 1);
    for (std::uint32_t i = 0; i <= imageCount; ++i) {
        bindings[i] = {i, i == imageCount ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                       1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &setLayout);
    const auto pushBytes = static_cast<std::uint32_t>(push.size_bytes());
    const VkPushConstantRange pushRange{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &setLayout;
    // Vulkan does not allow a push-constant range of size zero, so an empty block leaves the range
    // out of the layout altogether. The count of 0 makes the pointer below irrelevant.
    pipelineLayoutInfo.pushConstantRangeCount = pushBytes != 0 ? 1 : 0;
    pipelineLayoutInfo.pPushConstantRanges = &pushRange;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout);
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the code size in bytes, while the vector counts 32-bit words.
    moduleInfo.codeSize = spirv.size() * 4;
    moduleInfo.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &moduleInfo, nullptr, &module);
    VkComputePipelineCreateInfo pipelineInfo{};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.layout = pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);
    // Sized for exactly the one set allocated below: a sampler descriptor per image and one
    // storage buffer.
    const std::array<VkDescriptorPoolSize, 2> sizes{{{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, imageCount},
                                                     {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1}}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool);
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vkAllocateDescriptorSets(device, &allocate, &set);
    // The zeroed fields select nearest filtering, repeat addressing and a level range of 0 to 0. A
    // program that samples with normalised coordinates therefore gets unfiltered texels of the
    // view's first mip level.
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(device, &samplerInfo, nullptr, &sampler);
    // Host-coherent memory spares an explicit invalidate before the CPU reads the mapping.
    Fast::GfxRenderingAPIVulkan::BufferAllocation result = renderer.CreateBuffer(
        resultWords * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);

    // Sized before the loop because the descriptor writes keep pointers to its elements; growing
    // the vector later would leave them dangling.
    std::vector<VkDescriptorImageInfo> imageInfos(imageCount);
    std::vector<VkWriteDescriptorSet> writes(imageCount + 1);
    const VkDescriptorBufferInfo bufferInfo{result.buffer, 0, VK_WHOLE_SIZE};
    for (std::uint32_t i = 0; i <= imageCount; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        // The last index is the result buffer, which has no entry in `images`, so the loop must
        // leave before indexing it.
        if (i == imageCount) {
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            writes[i].pBufferInfo = &bufferInfo;
            continue;
        }
        imageInfos[i] = {sampler, images[i].view, images[i].layout};
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &imageInfos[i];
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    const VkCommandBuffer commands = Access::BeginImmediate(renderer);
    // The caller's transitions must be recorded ahead of the dispatch, so that the images are
    // already in the layouts the descriptors name.
    before(commands);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
    // A push of zero bytes is not allowed either, and the layout has no range for it in that case.
    if (pushBytes != 0) {
        vkCmdPushConstants(commands, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes, push.data());
    }
    // A single workgroup runs, so the program's local size and its own loops must cover all the
    // words it is meant to write.
    vkCmdDispatch(commands, 1, 1, 1);
    after(commands);
    // Coherent memory alone does not order the shader's writes against the host's reads. This
    // barrier makes them visible to the CPU once the commands have completed.
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                         nullptr, 0, nullptr);
    Access::EndImmediate(renderer, commands);

    std::vector<std::uint32_t> words(resultWords);
    // The mapping belongs to the buffer, so the words are copied out before the buffer is
    // destroyed.
    std::memcpy(words.data(), result.mapped, resultWords * 4);
    renderer.DestroyBuffer(result);
    vkDestroySampler(device, sampler, nullptr);
    // Destroying the pool also frees the descriptor set, which therefore needs no call of its own.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyShaderModule(device, module, nullptr);
    vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    return words;
}

}  // namespace vulkan_backend_test
