/*
 * Keeps the grass compute passes supplied with buffers, compute pipelines and storage bindings. A
 * buffer stays as it is while its capacity covers the request; otherwise it is destroyed and made
 * anew, without carrying its contents over. Failed pipeline creation and oversized binding lists
 * throw, for the start-up and recording guards to catch.
 */
#include "fast/tavro/grass/grass_gpu_pass_device.h"

#include <vulkan/vulkan.h>

#include <array>
#include <stdexcept>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast::Tavro {

void GrassGpuPassDevice::WaitIdle() {
    if (idleWait) {
        idleWait();
    } else if (device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(device);
    }
}

bool GrassGpuPassDevice::EnsureBuffer(GrassGpuBuffer& buffer, std::uint64_t size, VkBufferUsageFlags usage,
                                      VkMemoryPropertyFlags properties, bool waitIdle, bool* waited) {
    if (waited != nullptr) *waited = false;
    // Usage and properties are not compared, so ask for a given buffer with the same ones every
    // time. A request for 100 bytes keeps a buffer of 256.
    if (buffer.buffer != VK_NULL_HANDLE && buffer.capacity >= size) return false;
    if (buffer.buffer != VK_NULL_HANDLE) {
        if (waitIdle) {
            WaitIdle();
            if (waited != nullptr) *waited = true;
        }
        // Without `waitIdle` the caller must already know that the GPU is done with the old
        // buffer.
        Destroy(buffer);
    }
    CreateGrassGpuBuffer(device, physical, buffer, size, usage, properties, bufferOwner);
    return true;
}

VkPipeline CreateGrassComputePipeline(VkDevice device, VkPipelineCache cache, VkPipelineLayout layout,
                                      const std::vector<std::uint32_t>& spirv, const char* shaderFailure,
                                      const char* pipelineFailure) {
    if (spirv.empty()) throw std::runtime_error(shaderFailure);
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants bytes here, not words: 10 words give 40.
    moduleInfo.codeSize = spirv.size() * 4;
    moduleInfo.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
        throw std::runtime_error(shaderFailure);
    }
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult created = corvane_nri::CreateVulkanComputePipeline(device, cache, module, layout, pipeline);
    // The module is needed only while the pipeline is created; destroying it before the check
    // frees it on failure too.
    vkDestroyShaderModule(device, module, nullptr);
    if (created != VK_SUCCESS) throw std::runtime_error(pipelineFailure);
    return pipeline;
}

void WriteGrassStorageDescriptors(VkDevice device, VkDescriptorSet set, std::span<const VkDescriptorBufferInfo> infos) {
    // A fixed array: recording allocates nothing once the scene is steady.
    std::array<VkWriteDescriptorSet, kGrassStorageBindingLimit> writes{};
    if (infos.size() > writes.size()) throw std::runtime_error("grass storage bindings exceed their limit");
    for (std::uint32_t b = 0; b < infos.size(); ++b) {
        writes[b] = {};
        writes[b].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[b].dstSet = set;
        writes[b].dstBinding = b;
        writes[b].descriptorCount = 1;
        writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        // Points into the caller's `infos`, which must stay alive until the update call below.
        writes[b].pBufferInfo = &infos[b];
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(infos.size()), writes.data(), 0, nullptr);
}

}  // namespace Fast::Tavro
