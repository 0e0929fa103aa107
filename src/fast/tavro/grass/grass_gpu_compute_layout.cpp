/*
 * Builds the Vulkan objects a compute pass needs before its pipeline: a set layout of storage
 * buffers, a pool, two sets of that layout and a pipeline layout with push constants. Each step
 * uses the handles of the steps before it, and a failing one throws with the earlier handles
 * already in the caller's variables, where DestroyGrassComputeLayout finds them.
 */
#include "fast/tavro/grass/grass_gpu_compute_layout.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast::Tavro {
namespace {

void Check(VkResult result, const char* step, const char* owner, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(std::string("cannot ") + step + " " + owner + " " + what);
}

}  // namespace

void CreateGrassComputeLayout(VkDevice device, std::uint32_t storageBuffers, std::uint32_t pushBytes,
                              const char* owner, VkDescriptorSetLayout& setLayout, VkDescriptorPool& pool,
                              VkDescriptorSet (&sets)[2], VkPipelineLayout& pipelineLayout) {
    std::vector<VkDescriptorSetLayoutBinding> bindings(storageBuffers);
    for (std::uint32_t b = 0; b < storageBuffers; ++b) {
        bindings[b] = corvane_nri::VulkanSetBinding(b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_SHADER_STAGE_COMPUTE_BIT);
    }
    Check(corvane_nri::CreateVulkanSetLayout(device, bindings, setLayout), "create", owner, "descriptor layout");
    // Both sets draw on this one pool, so it holds twice the buffers of a set: 9 bindings need 18
    // descriptors.
    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * storageBuffers};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 2;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    Check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "create", owner, "descriptor pool");
    // Vulkan reads one layout for each set it allocates, so the shared layout is listed twice.
    const VkDescriptorSetLayout layouts[2] = {setLayout, setLayout};
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 2;
    allocate.pSetLayouts = layouts;
    Check(vkAllocateDescriptorSets(device, &allocate, sets), "allocate", owner, "descriptors");
    // The range starts at byte 0 and belongs to the compute stage alone; vkCmdPushConstants has to
    // name that stage and stay within pushBytes.
    const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes};
    VkPipelineLayoutCreateInfo pipelineLayoutInfo{};
    pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pipelineLayoutInfo.setLayoutCount = 1;
    pipelineLayoutInfo.pSetLayouts = &setLayout;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &range;
    Check(vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout), "create", owner,
          "pipeline layout");
}

void DestroyGrassComputeLayout(VkDevice device, VkDescriptorSetLayout& setLayout, VkDescriptorPool& pool,
                               VkPipelineLayout& pipelineLayout) {
    // The null checks let this run after a creation that stopped halfway. Set handles the caller
    // copied are dead once the pool is gone.
    if (pipelineLayout != VK_NULL_HANDLE) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
    if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(device, pool, nullptr);
    if (setLayout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
    pipelineLayout = VK_NULL_HANDLE;
    pool = VK_NULL_HANDLE;
    setLayout = VK_NULL_HANDLE;
}

}  // namespace Fast::Tavro
